// AudiobookJob: an AudiobookExport running on a thread of its own, so that a window
// stays responsive while it renders. The window reads its progress, may cancel it (every
// file of the export is then removed) and waits for its end; the thread only stores
// plain values.
#ifndef NARRIX_EXPORT_AUDIOBOOKJOB_H
#define NARRIX_EXPORT_AUDIOBOOKJOB_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "export/AudiobookExport.h"

class AudiobookJob {
public:
    // Starts the export at once.
    AudiobookJob(AudiobookSource source, AudiobookOptions options);
    // Cancels an export that still runs and waits for it.
    ~AudiobookJob();
    AudiobookJob(const AudiobookJob&) = delete;
    AudiobookJob& operator=(const AudiobookJob&) = delete;

    // True once the export has ended (Result is then valid); waits at most `limit`.
    bool WaitFor(std::chrono::milliseconds limit);
    void Cancel() { m_cancel.store(true); }
    AudiobookProgress Progress() const;
    OSErr Result() const;
    // The files the export writes (valid from the start).
    const AudiobookExport& Export() const { return m_export; }

private:
    AudiobookExport m_export;
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    AudiobookProgress m_progress;
    bool m_finished = false;
    OSErr m_result = noErr;
    std::thread m_thread;
};

#endif
