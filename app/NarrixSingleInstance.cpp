// NarrixSingleInstance: the socket between a second start and the running Narrix.
#include "app/NarrixSingleInstance.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Bounds a whole ReadLine call on both sides: the second start waiting for its answer, and the
// serving thread waiting for a request.
const int kAnswerTimeoutMs = 3000;

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The terminating NUL must fit too, so a path exactly as long as sun_path is refused; with
    // Linux's 108 bytes the longest accepted path has 107.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads up to a line feed, at most `limit` bytes, within the timeout as a whole (a peer
// that trickles bytes cannot hold the reader). Gives up at once when `wakeFd` (if not -1)
// becomes readable.
bool ReadLine(int fd, std::string& line, size_t limit, int wakeFd = -1)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    line.clear();
    char c;
    // A line of exactly `limit` bytes still passes: with 16, the 17th byte read may be the line
    // feed, while any other byte makes the size 17 and ends the loop in failure.
    while (line.size() <= limit) {
        // Worked out afresh on each pass, so interruptions and single bytes use up the same
        // allowance: after 2900 ms the next poll waits 100 ms at most.
        const long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (wakeFd >= 0 && p[1].revents))
            return false;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has
        // closed into an error return instead of a SIGPIPE, which would by default end the
        // process.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool HasControlCharacters(const std::string& s)
{
    // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and so count
    // them as control characters: 0xC3 would be -61.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

} // namespace

NarrixSingleInstance::NarrixSingleInstance(const std::string& socketPath)
    : m_socketPath(socketPath), m_listenFd(-1), m_wakePipe{-1, -1}
{
}

NarrixSingleInstance::~NarrixSingleInstance()
{
    StopListening();
}

std::string NarrixSingleInstance::DefaultSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && *runtime == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
        return std::string(runtime) + "/narrix.sock";
    // No runtime folder: a folder of our own under /tmp, which nobody else may own.
    const std::string folder = "/tmp/narrix-" + std::to_string(geteuid());
    // The result is ignored because the folder may exist already; the check that follows decides.
    mkdir(folder.c_str(), 0700);
    // lstat does not follow a symbolic link, so a link fails the directory test. Permissions for
    // group or others are refused: 0700 & 077 is 0, but 0750 & 077 is 050. The empty path returned
    // then makes SendToRunning and Listen give up.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077))
        return std::string();
    return folder + "/narrix.sock";
}

bool NarrixSingleInstance::IsWellFormedPath(const std::string& path)
{
    // Refusing control characters also keeps out the line feed, which ends a request on the
    // socket.
    return !path.empty() && path[0] == '/' && path.size() < PATH_MAX && Utf8::IsValid(path) &&
        !HasControlCharacters(path);
}

bool NarrixSingleInstance::IsWellFormedRequest(const std::string& request)
{
    return IsWellFormedPath(request) || request == kSpeakClipboard || request == kSpeakSelection;
}

bool NarrixSingleInstance::SendToRunning(const std::string& path) const
{
    sockaddr_un addr;
    if (m_socketPath.empty() || !IsWellFormedRequest(path) || !FillAddress(m_socketPath, addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool accepted = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && WriteAll(fd, path + "\n")) {
        std::string answer;
        accepted = ReadLine(fd, answer, 16) && answer == "OK";
    }
    close(fd);
    return accepted;
}

bool NarrixSingleInstance::Listen(OpenRequest onOpen)
{
    sockaddr_un addr;
    if (m_listenFd >= 0 || m_socketPath.empty() || !FillAddress(m_socketPath, addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file left by a Narrix that died answers nobody: take its place.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        close(fd);
        return false; // another instance serves already
    }
    // bind fails when the file exists, so it has to go first; this is reached only after nobody
    // answered the connect.
    unlink(m_socketPath.c_str());
    // Linux makes the socket file with the socket's own mode less the umask: narrowed
    // first, the file is never open to others, and the process's umask stays as it is.
    const bool bound = fchmod(fd, 0600) == 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!bound || chmod(m_socketPath.c_str(), 0600) != 0 || listen(fd, 4) != 0 || pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        close(fd);
        return false;
    }
    m_listenFd = fd;
    // Set before the thread starts, since Answer reads it there without a lock.
    m_onOpen = std::move(onOpen);
    m_thread = std::thread(&NarrixSingleInstance::Serve, this);
    return true;
}

void NarrixSingleInstance::StopListening()
{
    if (m_listenFd < 0)
        return;
    // This byte is never read, so the pipe stays readable: it first ends a ReadLine waiting inside
    // Answer, then the poll in Serve.
    const char wake = 1;
    (void)!write(m_wakePipe[1], &wake, 1);
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, because the thread polls these descriptors until it returns.
    close(m_listenFd);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
    m_listenFd = -1;
    unlink(m_socketPath.c_str());
}

void NarrixSingleInstance::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Clients are served one at a time, each for a bounded wait in ReadLine; others
                // queue in the listen backlog.
                Answer(client);
                close(client);
            }
        }
    }
}

void NarrixSingleInstance::Answer(int client)
{
    ucred peer;
    socklen_t len = sizeof peer;
    // The kernel supplies the peer's user id. Another user's process gets no answer, only a closed
    // connection.
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid())
        return;
    std::string path;
    if (!ReadLine(client, path, PATH_MAX, m_wakePipe[0]) || !IsWellFormedRequest(path)) {
        WriteAll(client, "NO\n");
        return;
    }
    // Sent before the callback, so the sender does not wait for the work; OK means accepted, not
    // done. The callback runs on the serving thread, and StopListening waits for it to return.
    WriteAll(client, "OK\n");
    if (m_onOpen)
        m_onOpen(path);
}
