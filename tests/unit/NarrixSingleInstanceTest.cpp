// The hand-over of a document path (or of --speak-clipboard / --speak-selection) from a
// second start to the running Narrix: what is accepted, what is ignored, and the
// socket's owner-only permissions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/NarrixSingleInstance.h"

namespace {

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/narrix-instance-XXXXXX";
        folder = mkdtemp(tmpl);
        socketPath = folder + "/narrix.sock";
    }
    void TearDown() override
    {
        unlink(socketPath.c_str());
        rmdir(folder.c_str());
    }
    void Received(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(path);
        changed.notify_all();
    }
    bool WaitForPaths(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return paths.size() >= n; });
    }

    std::string folder, socketPath;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
};

TEST_F(SingleInstanceTest, AWellFormedPathReachesTheRunningInstance)
{
    NarrixSingleInstance server(socketPath);
    ASSERT_TRUE(server.Listen([this](const std::string& p) { Received(p); }));
    struct stat st;
    ASSERT_EQ(stat(socketPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    NarrixSingleInstance client(socketPath);
    EXPECT_TRUE(client.SendToRunning("/home/someone/Notes/Grüße.t2s"));
    ASSERT_TRUE(WaitForPaths(1));
    EXPECT_EQ(paths[0], "/home/someone/Notes/Grüße.t2s");
    // The two requests to read what another program holds.
    EXPECT_TRUE(client.SendToRunning(NarrixSingleInstance::kSpeakSelection));
    EXPECT_TRUE(client.SendToRunning(NarrixSingleInstance::kSpeakClipboard));
    ASSERT_TRUE(WaitForPaths(3));
    EXPECT_EQ(paths[1], "--speak-selection");
    EXPECT_EQ(paths[2], "--speak-clipboard");
}

TEST_F(SingleInstanceTest, MalformedRequestsAreIgnored)
{
    NarrixSingleInstance server(socketPath);
    ASSERT_TRUE(server.Listen([this](const std::string& p) { Received(p); }));
    NarrixSingleInstance client(socketPath);
    const char* bad[] = {"",
                         "relative/doc.t2s",
                         "/tmp/a\nb.t2s",
                         "/tmp/\x01.t2s",
                         "/tmp/\xff\xfe.t2s",
                         "--speak-anything",
                         "--speak-selection\n/x"};
    for (const char* path : bad)
        EXPECT_FALSE(client.SendToRunning(path)) << path;

    // A raw request that is no path at all is answered NO and opens nothing.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(write(fd, "rm -rf ~\n", 9), 9);
    char answer[4] = {};
    EXPECT_EQ(read(fd, answer, 3), 3);
    EXPECT_STREQ(answer, "NO\n");
    close(fd);

    EXPECT_TRUE(client.SendToRunning("/tmp/ok.t2s"));
    ASSERT_TRUE(WaitForPaths(1));
    EXPECT_EQ(paths, std::vector<std::string>{"/tmp/ok.t2s"});
}

TEST_F(SingleInstanceTest, OneListenerAtATimeAndStaleSocketsAreReplaced)
{
    {
        NarrixSingleInstance first(socketPath);
        ASSERT_TRUE(first.Listen(nullptr));
        NarrixSingleInstance second(socketPath);
        EXPECT_FALSE(second.Listen(nullptr)) << "the first still serves";
    }
    EXPECT_FALSE(NarrixSingleInstance(socketPath).SendToRunning("/tmp/x.t2s")) << "nobody listens";

    // A socket file left behind by a Narrix that died.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    NarrixSingleInstance fresh(socketPath);
    EXPECT_TRUE(fresh.Listen([this](const std::string& p) { Received(p); }));
    EXPECT_TRUE(NarrixSingleInstance(socketPath).SendToRunning("/tmp/y.t2s"));
}

// A peer that sends its path a byte at a time, slowly, holds the listener for a few
// seconds at most, and not at all once the program stops listening.
TEST_F(SingleInstanceTest, ASlowPeerCannotHoldTheListener)
{
    for (bool stopWhileReading : {false, true}) {
        SCOPED_TRACE(stopWhileReading ? "stopped while reading" : "left reading");
        NarrixSingleInstance running(socketPath);
        ASSERT_TRUE(running.Listen([this](const std::string& p) { Received(p); }));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, socketPath.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // One byte every 200 ms until the listener lets go of the connection (a bound
        // of 100 bytes, 20 s, only limits how long a failure takes).
        std::atomic<bool> closed{false};
        std::thread trickle([&] {
            for (int i = 0; i < 100 && !closed; ++i) {
                pollfd p{fd, POLLIN, 0};
                closed = send(fd, "/", 1, MSG_NOSIGNAL) != 1 || (poll(&p, 1, 200) == 1 && p.revents);
            }
        });
        if (stopWhileReading) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            running.StopListening();
        }
        trickle.join();
        EXPECT_TRUE(closed) << "the listener kept reading a trickling peer";
        close(fd);
    }
}

} // namespace
