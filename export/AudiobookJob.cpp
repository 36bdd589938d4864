// An audiobook export on a thread of its own; see AudiobookJob.h.
#include "export/AudiobookJob.h"

// Plans the export on the caller's thread, then runs it on a worker whose callback stores progress
// under m_lock and answers with the cancel flag; the end stores the result and wakes waiters.
AudiobookJob::AudiobookJob(AudiobookSource source, AudiobookOptions options)
    : m_export(std::move(source), std::move(options))
{
    m_export.Plan();
    m_progress.parts = m_export.Parts().size();
    m_progress.part = 1;
    m_thread = std::thread([this] {
        const OSErr result = m_export.Run([this](const AudiobookProgress& p) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_progress = p;
            return !m_cancel.load();
        });
        std::lock_guard<std::mutex> hold(m_lock);
        m_result = result;
        m_finished = true;
        m_ended.notify_all();
    });
}

AudiobookJob::~AudiobookJob()
{
    Cancel();
    // Joined after the cancel request, since destroying a std::thread that is still joinable ends
    // the program.
    if (m_thread.joinable())
        m_thread.join();
}

bool AudiobookJob::WaitFor(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate covers a run that ended before the wait began and wake-ups without cause.
    return m_ended.wait_for(hold, limit, [this] { return m_finished; });
}

AudiobookProgress AudiobookJob::Progress() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_progress;
}

OSErr AudiobookJob::Result() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_result;
}
