// NarrixSingleInstance: a second start of Narrix with a document path hands the path
// to the Narrix already running for the same user, which opens it (after its save
// question) and comes to the front; a second start with --speak-clipboard or
// --speak-selection hands that over, and the running Narrix reads the text. The two meet
// on a Unix socket in the user's runtime folder, readable and writable by the owner only;
// the listener accepts only peers of its own user, and only requests that are one
// well-formed absolute path or one of the two options.
#ifndef NARRIX_APP_NARRIXSINGLEINSTANCE_H
#define NARRIX_APP_NARRIXSINGLEINSTANCE_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class NarrixSingleInstance {
public:
    typedef std::function<void(const std::string& path)> OpenRequest;

    explicit NarrixSingleInstance(const std::string& socketPath = DefaultSocketPath());
    ~NarrixSingleInstance();

    // $XDG_RUNTIME_DIR/narrix.sock, or a private folder under /tmp without one.
    static std::string DefaultSocketPath();
    // A request is one absolute path of valid UTF-8, no control characters, or one of the
    // options below.
    static bool IsWellFormedPath(const std::string& path);
    static bool IsWellFormedRequest(const std::string& request);
    static constexpr const char* kSpeakClipboard = "--speak-clipboard";
    static constexpr const char* kSpeakSelection = "--speak-selection";

    // Hands `request` (a path or an option) to a running instance; true when it accepted it.
    bool SendToRunning(const std::string& request) const;
    // Serves requests of later starts; `onOpen` runs on the listener's own thread.
    bool Listen(OpenRequest onOpen);
    void StopListening();

private:
    void Serve();
    void Answer(int client);

    std::string m_socketPath;
    OpenRequest m_onOpen;
    int m_listenFd;
    int m_wakePipe[2];
    std::thread m_thread;
};

#endif
