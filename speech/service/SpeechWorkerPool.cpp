// The engine worker processes and their watch; see SpeechWorkerPool.h.
#include "speech/service/SpeechWorkerPool.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Shares worker processes among texts and replaces those that fail. Acquire picks or starts a
// worker and counts the text in its m_texts; Release counts it down, so each successful Acquire
// needs one Release. The list, the counts and the size are changed under m_lock. A detached thread
// runs Watch, which sleeps in poll on the workers' sockets and on a pipe; Wake writes to that pipe
// when a worker is started or acquired, so that Watch looks at the list afresh.
typedef std::chrono::steady_clock Clock;

// A worker that fails is replaced at once, but not more often than this: a worker
// program that cannot start is not started again and again in the background.
const std::chrono::milliseconds kReplaceInterval(1000);

} // namespace

SpeechWorkerPool& SpeechWorkerPool::Instance()
{
    // The detached watch thread goes on using the pool's lock and list until the process ends, so
    // destroying them at exit would pull them from under it.
    static SpeechWorkerPool* const pool = new SpeechWorkerPool; // never destroyed
    return *pool;
}

SpeechWorkerPool::SpeechWorkerPool()
{
    // Non-blocking at both ends: Wake must not block on a full pipe, and Watch reads until nothing
    // is left. Without a pipe both ends are -1, Wake does nothing and no watch thread is started.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

void SpeechWorkerPool::SetSize(int count)
{
    std::vector<std::shared_ptr<SpeechWorker>> idle; // end once the lock is let go
    // Declared after idle and so destroyed before it: the lock is free by the time the workers'
    // references go.
    std::lock_guard<std::mutex> hold(m_lock);
    m_size = std::max(1, count);
    // Goes from the back, so an erase does not shift the entries still to be visited. With four
    // workers serving 1, 0, 0 and 1 texts and a size of 2, the two in the middle go. Busy ones
    // beyond the size are left for Release.
    for (size_t i = m_workers.size(); i-- > 0 && static_cast<int>(m_workers.size()) > m_size;)
        if (m_workers[i]->m_texts == 0) {
            idle.push_back(m_workers[i]);
            m_workers.erase(m_workers.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

int SpeechWorkerPool::Size()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_size;
}

void SpeechWorkerPool::Wake()
{
    if (m_wake[1] >= 0) {
        const char byte = 0;
        // A failed write on a full pipe does no harm: the pipe is readable already, which is all
        // that wakes Watch.
        ssize_t ignored = write(m_wake[1], &byte, 1);
        (void)ignored;
    }
}

std::shared_ptr<SpeechWorker> SpeechWorkerPool::StartWorker()
{
    std::shared_ptr<SpeechWorker> worker = SpeechWorker::Start();
    if (!worker)
        return nullptr;
    m_workers.push_back(worker);
    // m_watching is set only once the thread exists, so if creating it fails, the next worker
    // started tries again. The new thread waits at m_lock in Watch until the caller lets it go.
    if (!m_watching && m_wake[0] >= 0) {
        try {
            std::thread([this] {
                // Not "narrix-...": the tests count those as a channel's threads.
                pthread_setname_np(pthread_self(), "engine-watch");
                Watch();
            }).detach();
            m_watching = true;
        } catch (...) {
            // Without the watch a worker's failure is still seen by its next call.
        }
    }
    Wake();
    return worker;
}

void SpeechWorkerPool::Replace()
{
    const size_t before = m_workers.size();
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(),
                                   [](const std::shared_ptr<SpeechWorker>& w) { return w->Failed(); }),
                    m_workers.end());
    // Starts as many as were dropped, but not beyond m_size. With three workers, one of them
    // failed, i starts at 2: a size of 3 starts one, a size of 2 starts none.
    for (size_t i = m_workers.size(); i < before && static_cast<int>(i) < m_size; ++i)
        if (!StartWorker())
            break;
}

std::shared_ptr<SpeechWorker> SpeechWorkerPool::Acquire()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(),
                                   [](const std::shared_ptr<SpeechWorker>& w) { return w->Failed(); }),
                    m_workers.end());
    std::shared_ptr<SpeechWorker> best;
    for (const std::shared_ptr<SpeechWorker>& w : m_workers)
        if (!best || w->m_texts < best->m_texts)
            best = w;
    // An idle worker is used before a new one is started. With a size of 2, one worker serving a
    // text leads to a second; with two serving 2 and 1 texts, the latter is shared. If starting
    // fails, the busy one serves, and only an empty list gives null.
    if (!best || (best->m_texts > 0 && static_cast<int>(m_workers.size()) < m_size)) {
        if (std::shared_ptr<SpeechWorker> fresh = StartWorker())
            best = fresh;
    }
    // Counted before the lock is let go, so that SetSize cannot take the worker for idle.
    if (best)
        ++best->m_texts;
    Wake(); // a worker that serves a text is pinged
    return best;
}

std::shared_ptr<SpeechWorker> SpeechWorkerPool::StartOwn()
{
    // Never enters m_workers, so it does not count towards m_size and needs no lock.
    return SpeechWorker::Start();
}

void SpeechWorkerPool::Release(const std::shared_ptr<SpeechWorker>& worker)
{
    if (!worker)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    // A worker that failed meanwhile may already be off the list; the removal then finds nothing.
    if (--worker->m_texts == 0 && static_cast<int>(m_workers.size()) > m_size)
        m_workers.erase(std::remove(m_workers.begin(), m_workers.end(), worker), m_workers.end());
}

bool SpeechWorkerPool::Catalog(std::vector<SpeechWorker::Engine>& engines, std::vector<SpeechVoiceInfo>& voices)
{
    // A worker that fails while it lists (it should not) gets one successor.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Counts as a text while it lists, so SetSize leaves the worker in the list and Watch
        // pings it.
        std::shared_ptr<SpeechWorker> worker = Acquire();
        if (!worker)
            return false;
        const bool ok = worker->WaitReady() && worker->ListVoices(voices);
        if (ok)
            engines = worker->Engines();
        Release(worker);
        if (ok)
            return true;
    }
    return false;
}

std::vector<pid_t> SpeechWorkerPool::Pids()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<pid_t> pids;
    for (const std::shared_ptr<SpeechWorker>& w : m_workers)
        if (!w->Failed())
            pids.push_back(w->Pid());
    return pids;
}

void SpeechWorkerPool::Watch()
{
    Clock::time_point lastPing = Clock::now();
    // Set one interval back, so that the first failure can be replaced at once.
    Clock::time_point lastReplace = Clock::now() - kReplaceInterval;
    for (;;) {
        // The copied references keep these workers alive through the round, even if the pool drops
        // them while poll and the pings run without the lock.
        std::vector<std::shared_ptr<SpeechWorker>> workers;
        bool serving = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            for (const std::shared_ptr<SpeechWorker>& w : m_workers)
                if (!w->Failed()) {
                    workers.push_back(w);
                    serving = serving || w->m_texts > 0;
                }
        }
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        // Worker i is at fds[i + 1], after the pipe. POLLIN is not asked for, so replies meant for
        // a call do not wake this thread.
        for (const std::shared_ptr<SpeechWorker>& w : workers)
            fds.push_back({w->Fd(), POLLRDHUP, 0});
        int timeout = -1;
        // Without a served text there is nothing to ping, and poll waits for an event alone.
        // Otherwise it waits for the rest of the interval: 150 ms if the last ping was 100 ms ago,
        // 0 if it is overdue.
        if (serving) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastPing + kPingInterval - Clock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (poll(fds.data(), fds.size(), timeout) > 0 && (fds[0].revents & POLLIN)) {
            char drain[64];
            // Empties the pipe, or the next poll would return at once.
            while (read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        bool failed = false;
        for (size_t i = 0; i < workers.size(); ++i)
            if (fds[i + 1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
                workers[i]->Fail(true);
                failed = true;
            }
        // Checked again, since a wake-up or a closed socket may end the poll before the interval
        // is over.
        if (serving && Clock::now() - lastPing >= kPingInterval) {
            lastPing = Clock::now();
            for (const std::shared_ptr<SpeechWorker>& w : workers)
                if (w->m_texts > 0 && !w->Failed() && !w->Ping())
                    failed = true;
        }
        if (failed && Clock::now() - lastReplace >= kReplaceInterval) {
            std::lock_guard<std::mutex> hold(m_lock);
            lastReplace = Clock::now();
            Replace();
        }
    }
}
