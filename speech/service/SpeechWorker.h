// SpeechWorker: one engine worker process (narrix-speech-worker, see
// SpeechWorkerServer.h) as the service's side sees it — started, asked and watched.
//
// The program is found beside the running program, in the folder above it (the test
// and benchmark programs of a build tree), or in Narrix's libexec folder, and started
// with posix_spawn (never a bare fork of a program with threads) in a process group of
// its own, so that a key pressed in a terminal (Ctrl-C) reaches the program that asked
// and not its worker. Its end of a socket pair is its file descriptor 3; nothing else of
// this process is open in it.
//
// One call at a time: a call waits for the one before it. No call waits on the worker
// without a limit: a worker that owes audio and has not run for kStallPatience
// (stopped, or blocked), or that sends nothing for
// kBusyPatience however busy it is (an engine caught in a loop; a long word takes flite
// a while before its first audio, several times longer under the sanitizers), or does
// not answer a ping within kPingPatience, has stopped answering; a worker whose socket
// closes has ended. Either way it has failed for good: it is ended (SIGKILL),
// reaped, one line on stderr says what happened, and every call on it fails from then on.
// When this object goes, the socket closes and the worker ends by itself.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHWORKER_H
#define NARRIX_SPEECH_SERVICE_SPEECHWORKER_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"
#include "speech/service/SpeechWorkerLink.h"

class SpeechWorker {
public:
    static constexpr std::chrono::milliseconds kStartPatience{15000};
    static constexpr std::chrono::milliseconds kStallPatience{3000};
    static constexpr std::chrono::milliseconds kBusyPatience{30000};
    static constexpr std::chrono::milliseconds kPingPatience{1000};
    // How often a worker whose audio is late is looked at (whether it still runs).
    static constexpr std::chrono::milliseconds kRunCheck{250};

    struct Engine {
        OSType creator;
        int sampleRate;
        std::string version; // "espeak-ng 1.51"
    };

    enum Outcome {
        kCompleted,
        kAborted,      // the sink said stop
        kEngineFailed, // the engine could not speak (a voice that did not load, an error)
        kWorkerFailed  // the worker ended or stopped answering
    };

    // The worker program's path, or empty when it is nowhere to be found.
    static std::string ProgramPath();
    // Starts a worker and returns at once (its engines start in the background; the
    // first call waits for them); null, with a line on stderr, when it cannot be started.
    static std::shared_ptr<SpeechWorker> Start();
    ~SpeechWorker();
    SpeechWorker(const SpeechWorker&) = delete;
    SpeechWorker& operator=(const SpeechWorker&) = delete;

    // Waits until the engines have started; false when the worker failed first.
    bool WaitReady();
    // The engines the worker runs (after WaitReady).
    std::vector<Engine> Engines();
    // The voices of every engine, each with its engine's creator in voiceSpec.
    bool ListVoices(std::vector<SpeechVoiceInfo>& voices);
    // Synthesizes `text` with the engine `creator`; flags as SpeechWorkerLink's.
    Outcome Synthesize(OSType creator, const SpeechEngineSettings& settings, const std::string& text, uint32_t flags,
                       SpeechEngineSink& sink);
    // Asks a worker that is not busy with a call whether it still answers (a busy one
    // shows it by its progress). False once it has failed.
    bool Ping();

    bool Failed() const { return m_failed.load(); }
    pid_t Pid() const { return m_pid; }
    // The service's end of the socket, for watching whether the worker has ended.
    int Fd() const { return m_link.Fd(); }
    // Gives the worker up: `ended` when its socket closed, else it stopped answering.
    // Ends and reaps it and says so on stderr, once.
    void Fail(bool ended);

    // How many texts or renderings it serves now (SpeechWorkerPool's leases).
    std::atomic<int> m_texts{0};

private:
    SpeechWorker(pid_t pid, int fd);
    // Under m_use: reads the worker's start message if it has not been read yet.
    bool ReadyLocked();
    // Under m_use: the next frame of the running call; false (and the worker given up)
    // when nothing comes within `patience` or the worker has gone.
    bool Next(SpeechWorkerLink::Type& type, std::string& payload, std::chrono::milliseconds patience);
    // The same for a call that owes audio: see kStallPatience and kBusyPatience.
    bool NextAudio(SpeechWorkerLink::Type& type, std::string& payload);
    // The processor time the worker has used, in clock ticks; -1 when unknown.
    long CpuTicks() const;

    const pid_t m_pid;
    const std::chrono::steady_clock::time_point m_started;
    std::mutex m_use; // one call at a time; guards the link and what follows
    SpeechWorkerLink m_link;
    bool m_ready = false;
    std::vector<Engine> m_engines;
    uint32_t m_nextCall = 1;

    std::mutex m_end; // guards m_reaped
    bool m_reaped = false;
    std::atomic<bool> m_failed{false};
};

#endif
