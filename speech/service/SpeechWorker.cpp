// One engine worker process, started, asked and watched; see SpeechWorker.h.
#include "speech/service/SpeechWorker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

// Launches an engine process at the other end of a socket pair and carries requests to it one at a
// time. A request holds m_use, has ReadyLocked take in the start message if nobody has yet, sends
// a frame and reads replies until the one that closes it. Silence, a closed socket or a malformed
// reply leads to Fail, which reaps the child under m_end and then raises m_failed for good. Where
// both locks are held, m_use is taken first; keep that order.
extern char** environ;

#ifndef NARRIX_WORKER_LIBEXEC_DIR
#define NARRIX_WORKER_LIBEXEC_DIR "/usr/local/libexec/narrix"
#endif

namespace {

typedef std::chrono::steady_clock Clock;

const char kProgramName[] = "narrix-speech-worker";

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/opt/app/narrix" gives "/opt/app" and a bare name gives "."; "/narrix" gives an empty
    // string, which still works because the caller appends a slash.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

std::string SpeechWorker::ProgramPath()
{
    char self[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::vector<std::string> candidates;
    if (n > 0) {
        const std::string here = Folder(std::string(self, static_cast<size_t>(n)));
        // Beside the program (a build tree, or an installation that keeps them together),
        // the installed libexec folder seen from the program's own folder, the one it was
        // built for, and the folders above (the test and benchmark programs of a build tree).
        candidates = {here, here + "/../libexec/narrix", NARRIX_WORKER_LIBEXEC_DIR, here + "/..", here + "/../.."};
    } else {
        candidates = {NARRIX_WORKER_LIBEXEC_DIR};
    }
    // The order is the preference: the first folder with an executable of that name wins, so a
    // build tree's worker goes before an installed one.
    for (const std::string& folder : candidates) {
        const std::string path = folder + "/" + kProgramName;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

std::shared_ptr<SpeechWorker> SpeechWorker::Start()
{
    const std::string path = ProgramPath();
    if (path.empty()) {
        std::fprintf(stderr, "narrix: cannot start the speech engines: %s is not installed beside the program or in %s\n",
                     kProgramName, NARRIX_WORKER_LIBEXEC_DIR);
        return nullptr;
    }
    int ends[2];
    // Close-on-exec keeps both ends out of any other program this process starts meanwhile. The
    // copy that dup2 makes for the worker does not inherit the flag, so that one survives the
    // exec.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::fprintf(stderr, "narrix: cannot start the speech engines: %s\n", std::strerror(errno));
        return nullptr;
    }
    int theirs = ends[1];
    if (theirs == 3) {
        // dup2 onto itself would leave it to be closed at exec.
        theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, 4);
        close(ends[1]);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, 2, 1); // whatever an engine prints goes to stderr
    // The actions run in the order they were added: descriptor 3 must be in place before
    // everything from 4 up is closed, since that takes the original of the worker's end with it.
    // If this process's own end happens to be 3, dup2 replaces it in the child alone.
    posix_spawn_file_actions_adddup2(&files, theirs, 3);
    posix_spawn_file_actions_addclosefrom_np(&files, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // Blocked and ignored signals are inherited through exec, so the worker gets an empty mask and
    // default actions whatever the host program has set. SIGKILL and SIGSTOP are left out above
    // because their action cannot be changed.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    char* const argv[] = {const_cast<char*>(kProgramName), nullptr};
    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno, hence the separate variable.
    const int error = theirs < 0 ? errno : posix_spawn(&pid, path.c_str(), &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    // This process must not keep the worker's end: while a copy stayed open here, the socket would
    // not read as closed when the worker dies.
    if (theirs >= 0)
        close(theirs);
    if (error != 0) {
        close(ends[0]);
        std::fprintf(stderr, "narrix: cannot start the speech engines (%s): %s\n", path.c_str(), std::strerror(error));
        return nullptr;
    }
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<SpeechWorker>(new SpeechWorker(pid, ends[0]));
}

// The clock starts here, so the start patience counts from the launch and not from the first call
// that waits.
SpeechWorker::SpeechWorker(pid_t pid, int fd) : m_pid(pid), m_started(Clock::now()), m_link(fd) { }

SpeechWorker::~SpeechWorker()
{
    // Once reaped, the process number may belong to a stranger, so nothing below may wait for it
    // or signal it.
    std::lock_guard<std::mutex> hold(m_end);
    if (m_reaped)
        return;
    // The worker ends when its socket closes; one that does not go at once is ended.
    shutdown(m_link.Fd(), SHUT_RDWR);
    // Twenty looks 10 ms apart allow about 200 ms before SIGKILL. A nonzero result ends the wait
    // both when the child was reaped and when there is no child left to wait for.
    for (int i = 0; i < 20; ++i) {
        const pid_t r = waitpid(m_pid, nullptr, WNOHANG);
        if (r != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

// May be called from several places for the same death: the first caller reaps and reports, later
// ones find m_reaped set and return without a second line.
void SpeechWorker::Fail(bool ended)
{
    std::lock_guard<std::mutex> hold(m_end);
    if (m_reaped)
        return;
    int status = 0;
    // With `ended` false this single look is all the grace given; with it true, up to 100 further
    // looks 10 ms apart add about a second, so that the real exit status can be reported.
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    // A worker whose socket closed is on its way out; give it a moment to finish.
    for (int i = 0; ended && r == 0 && i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r = waitpid(m_pid, &status, WNOHANG);
    }
    bool killed = false;
    if (r == 0) {
        // Still our child, so the number is still its own.
        kill(m_pid, SIGKILL);
        r = waitpid(m_pid, &status, 0);
        killed = true;
    }
    m_reaped = true;
    char how[160];
    // A worker that closed its socket but had to be killed after the grace is reported as ended by
    // signal 9, not as one that stopped answering.
    if (killed && !ended)
        std::snprintf(how, sizeof how, "stopped answering and was ended");
    else if (r == m_pid && WIFSIGNALED(status))
        std::snprintf(how, sizeof how, "ended by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else if (r == m_pid && WIFEXITED(status))
        std::snprintf(how, sizeof how, "ended with status %d", WEXITSTATUS(status));
    else
        std::snprintf(how, sizeof how, "ended");
    std::fprintf(stderr, "narrix: the speech engine process %d %s; the speech it served stopped, a new one takes the next\n",
                 static_cast<int>(m_pid), how);
    // Those who look see the failure once the process is gone and has been told of.
    m_failed = true;
}

bool SpeechWorker::Next(SpeechWorkerLink::Type& type, std::string& payload, std::chrono::milliseconds patience)
{
    const SpeechWorkerLink::Status s = m_link.Receive(type, payload, Clock::now() + patience);
    if (s == SpeechWorkerLink::kOk)
        return true;
    // Anything but a closed socket, a timeout included, counts as a worker that no longer answers
    // and is killed without grace.
    Fail(s == SpeechWorkerLink::kClosed);
    return false;
}

long SpeechWorker::CpuTicks() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(m_pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The command's name stands in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last one.
    const char* after = read ? std::strrchr(line, ')') : nullptr; // past the command's name
    unsigned long utime = 0, stime = 0;
    // Skips the state and ten numbers (fields 3 to 13) to reach user and system time, fields 14
    // and 15. Skipped fields do not count in sscanf's result, so success is 2.
    if (!after || std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return static_cast<long>(utime + stime);
}

bool SpeechWorker::NextAudio(SpeechWorkerLink::Type& type, std::string& payload)
{
    // While the audio is late, whether the worker runs is looked at every kRunCheck: it
    // is given up kStallPatience after it was last seen running (however late in the
    // call it stopped), or kBusyPatience after the call began. Audio that comes in time
    // costs no look at all: the first is taken when the first kRunCheck has passed.
    const Clock::time_point since = Clock::now();
    Clock::time_point ran = since;
    bool looked = false;
    long ticks = 0;
    for (;;) {
        // A worker last seen running 10 s into the wait is given up at 13 s; one that keeps
        // running without sending is given up at 30 s.
        const Clock::time_point giveUp = std::min(ran + kStallPatience, since + kBusyPatience);
        const SpeechWorkerLink::Status s = m_link.Receive(type, payload, std::min(Clock::now() + kRunCheck, giveUp));
        if (s == SpeechWorkerLink::kOk)
            return true;
        if (s == SpeechWorkerLink::kTimedOut) {
            const Clock::time_point now = Clock::now();
            const long t = CpuTicks();
            // The first look only sets the baseline. An unreadable count is -1, which never
            // exceeds the previous one and so does not pass for running.
            if (looked && t > ticks)
                ran = now;
            looked = true;
            ticks = t;
            if (now - ran < kStallPatience && now - since < kBusyPatience)
                continue;
        }
        Fail(s == SpeechWorkerLink::kClosed);
        return false;
    }
}

bool SpeechWorker::ReadyLocked()
{
    // Tested before m_failed: a worker that failed after its start passes here, and the send or
    // receive that follows finds it gone.
    if (m_ready)
        return true;
    if (m_failed)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_started + kStartPatience - Clock::now());
    SpeechWorkerLink::Type type;
    std::string payload;
    // If the first call comes 20 s after the launch, `left` is negative; the 1 ms floor still lets
    // a start message that is already waiting be read.
    if (!Next(type, payload, std::max(left, std::chrono::milliseconds(1))))
        return false;
    SpeechWorkerLink::Reader r(payload);
    if (type != SpeechWorkerLink::kReady || r.U32() != SpeechWorkerLink::kProtocolVersion) {
        Fail(false);
        return false;
    }
    const uint32_t count = r.U32();
    // The count comes from the message, so the loop also stops when the reader runs out; a wrong
    // count cannot keep it going.
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        Engine e;
        e.creator = r.U32();
        e.sampleRate = r.I32();
        e.version = r.String();
        m_engines.push_back(e);
    }
    if (!r.Ok()) {
        Fail(false);
        return false;
    }
    m_ready = true;
    return true;
}

bool SpeechWorker::WaitReady()
{
    std::lock_guard<std::mutex> use(m_use);
    return ReadyLocked();
}

std::vector<SpeechWorker::Engine> SpeechWorker::Engines()
{
    std::lock_guard<std::mutex> use(m_use);
    // The result is not needed: the list read at the start is still returned after a later
    // failure.
    ReadyLocked();
    return m_engines;
}

bool SpeechWorker::ListVoices(std::vector<SpeechVoiceInfo>& voices)
{
    std::lock_guard<std::mutex> use(m_use);
    if (!ReadyLocked())
        return false;
    if (!m_link.Send(SpeechWorkerLink::kListVoices)) {
        Fail(true);
        return false;
    }
    SpeechWorkerLink::Type type;
    std::string payload;
    // Frames of other types are passed over, and each wait gets the full patience again.
    do {
        if (!Next(type, payload, kStartPatience))
            return false;
    } while (type != SpeechWorkerLink::kVoices);
    SpeechWorkerLink::Reader r(payload);
    const uint32_t count = r.U32();
    // Cleared only once a reply is here, so an earlier failure leaves the caller's list as it was.
    // A reply that breaks off later leaves it partly filled.
    voices.clear();
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        SpeechVoiceInfo v;
        v.voiceSpec.creator = r.U32();
        v.voiceSpec.id = r.U32();
        v.identifier = r.String();
        v.name = r.String();
        const uint32_t languages = r.U32();
        for (uint32_t k = 0; k < languages && r.Ok(); ++k) {
            // Read on its own line because the order in which arguments are evaluated is not
            // fixed; both reads in one call could take the string first.
            const int priority = r.I32();
            v.languages.emplace_back(priority, r.String());
        }
        v.gender = r.I32();
        v.age = r.I32();
        v.pitch = r.I32();
        v.rate = r.I32();
        v.volume = r.I32();
        voices.push_back(std::move(v));
    }
    if (!r.Ok()) {
        Fail(false);
        return false;
    }
    return true;
}

SpeechWorker::Outcome SpeechWorker::Synthesize(OSType creator, const SpeechEngineSettings& settings,
                                               const std::string& text, uint32_t flags, SpeechEngineSink& sink)
{
    std::lock_guard<std::mutex> use(m_use);
    if (!ReadyLocked())
        return kWorkerFailed;
    const uint32_t call = m_nextCall++;
    SpeechWorkerLink::Writer w;
    w.U32(call).U32(creator).U32(flags).I32(settings.pitch).I32(settings.rate).I32(settings.volume);
    w.String(settings.identifier).String(text);
    if (!m_link.Send(SpeechWorkerLink::kSynthesize, w.Bytes())) {
        Fail(true);
        return kWorkerFailed;
    }
    bool aborted = false;
    SpeechWorkerLink::Type type;
    std::string payload;
    std::vector<SpeechEngineEvent> events;
    std::vector<int16_t> aligned;
    for (;;) {
        if (!NextAudio(type, payload))
            return kWorkerFailed;
        SpeechWorkerLink::Reader r(payload);
        if (type == SpeechWorkerLink::kDone) {
            const uint32_t done = r.U32();
            const uint32_t result = r.U32();
            // A kDone bearing another call's number does not end this one.
            if (done != call || !r.Ok())
                continue;
            // A stop from the sink wins even when the worker had already finished and answers
            // kCompleted.
            if (aborted || result == SpeechWorkerLink::kAborted)
                return kAborted;
            return result == SpeechWorkerLink::kCompleted ? kCompleted : kEngineFailed;
        }
        // After an abort the loop goes on reading and drops audio still under way until kDone
        // comes; returning early would leave those frames for the next call.
        if (type != SpeechWorkerLink::kAudio || aborted)
            continue;
        const uint32_t eventCount = r.U32();
        events.clear();
        for (uint32_t i = 0; i < eventCount && r.Ok(); ++i) {
            SpeechEngineEvent e;
            e.kind = static_cast<SpeechEngineEvent::Kind>(r.I32());
            e.textPosition = r.I32();
            e.sample = r.I64();
            e.textLength = r.I32();
            events.push_back(e);
        }
        // Whatever follows the events is samples; an odd last byte is left out, so 4801 bytes make
        // 2400 samples.
        const size_t count = r.Left() / sizeof(int16_t);
        const char* raw = r.Raw(count * sizeof(int16_t));
        if (!r.Ok()) {
            Fail(false);
            return kWorkerFailed;
        }
        const int16_t* samples = reinterpret_cast<const int16_t*>(raw);
        // The samples may start at an odd address inside the payload, where reading them as
        // int16_t is undefined, so they are copied first.
        if (reinterpret_cast<uintptr_t>(raw) % alignof(int16_t) != 0) {
            aligned.resize(count);
            std::memcpy(aligned.data(), raw, count * sizeof(int16_t));
            samples = aligned.data();
        }
        // The pointers hold only during this call, as the next frame reuses the buffers. m_use is
        // held here, so a sink that made another request of this worker would block on itself.
        if (!sink.OnSynthesized(samples, count, events.data(), events.size())) {
            aborted = true;
            SpeechWorkerLink::Writer abort;
            abort.U32(call);
            // The result is not looked at: if the worker is gone, the next NextAudio finds out and
            // fails the call.
            m_link.Send(SpeechWorkerLink::kAbort, abort.Bytes());
        }
    }
}

bool SpeechWorker::Ping()
{
    // Only tries the lock, so a ping never queues behind a long synthesis.
    std::unique_lock<std::mutex> use(m_use, std::try_to_lock);
    if (!use.owns_lock() || !m_ready)
        return !m_failed; // a call (or the start) under way watches it
    if (m_failed)
        return false;
    if (!m_link.Send(SpeechWorkerLink::kPing)) {
        Fail(true);
        return false;
    }
    SpeechWorkerLink::Type type;
    std::string payload;
    do {
        if (!Next(type, payload, kPingPatience))
            return false;
    } while (type != SpeechWorkerLink::kPong);
    return true;
}
