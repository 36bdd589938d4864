// SpeechWorkerPool: the engine worker processes of this process (see SpeechWorker.h),
// how many there may be, and the thread that watches them.
//
// A text spoken on a channel, or a rendering, takes a worker for as long as it lasts
// (Acquire/Release): the one that serves the fewest, after a new one is started while
// there are fewer than Size(). Their calls take turns on it, one segment at a time. A
// worker that fails is replaced at once in the background, so that the next text finds a
// fresh one started; the texts it served have lost their engine (SpeechWorkerEngine
// tells them so).
//
// The watch thread sees a worker's socket close the moment the worker ends, whether a
// call runs on it or not, and pings every worker that serves a text and is not busy with
// a call, every kPingInterval: one that does not answer has stopped. Nothing is torn
// down at exit: the workers end when this process's end of their sockets closes.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHWORKERPOOL_H
#define NARRIX_SPEECH_SERVICE_SPEECHWORKERPOOL_H

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "speech/service/SpeechWorker.h"

class SpeechWorkerPool {
public:
    static constexpr std::chrono::milliseconds kPingInterval{250};

    static SpeechWorkerPool& Instance();

    // How many workers may run at once (at least 1; 1 at start). Fewer are started
    // while fewer are needed; with a smaller number, idle workers beyond it end at once
    // and busy ones when their texts end.
    void SetSize(int count);
    int Size();

    // A worker for one text or rendering, or null when none can be started.
    std::shared_ptr<SpeechWorker> Acquire();
    void Release(const std::shared_ptr<SpeechWorker>& worker);
    // A worker started for one rendering alone, which no other text shares and which
    // ends when its last reference goes; null when none can be started. Not watched:
    // its failure is seen by its next call.
    std::shared_ptr<SpeechWorker> StartOwn();

    // The engines and voices of a worker (started if need be); false when no worker
    // could be started or it failed.
    bool Catalog(std::vector<SpeechWorker::Engine>& engines, std::vector<SpeechVoiceInfo>& voices);

    // The process ids of the workers running now, for tests.
    std::vector<pid_t> Pids();

private:
    SpeechWorkerPool();
    // Under m_lock: forgets failed workers, starting one in place of each.
    void Replace();
    // Under m_lock: starts a worker and adds it.
    std::shared_ptr<SpeechWorker> StartWorker();
    void Wake();
    void Watch();

    std::mutex m_lock;
    std::vector<std::shared_ptr<SpeechWorker>> m_workers;
    int m_size = 1;
    bool m_watching = false;
    int m_wake[2] = {-1, -1}; // a pipe that wakes the watch thread
    std::thread m_watch;
};

#endif
