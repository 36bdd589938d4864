// The rendering thread of an audio export; see NarrixAudioExport.h.
#include "speech/NarrixAudioExport.h"

#include <pthread.h>

#include <algorithm>

// Renders a text on a thread that the constructor starts once the constant inputs are in place and
// the destructor joins. The progress callback stores the bytes done and returns false once a
// cancel is requested, both through atomics. The result and the finished flag change together
// under m_lock, and then waiters are woken.
NarrixAudioExport::NarrixAudioExport(std::string bytes, std::string path, int format,
                                     const SpeechRenderSettings& settings)
    : m_bytes(std::move(bytes)), m_path(std::move(path)), m_format(format), m_settings(settings)
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "narrix-export");
        Run();
    });
}

NarrixAudioExport::~NarrixAudioExport()
{
    // Without the cancel, the join would last until the whole text is rendered.
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void NarrixAudioExport::Run()
{
    // A long text is synthesized on every core.
    SpeechFileRenderExtras extras;
    // hardware_concurrency may return 0 when the count is unknown; one job is then used.
    extras.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const OSErr result = SpeechRenderTextToFile(m_settings, m_bytes.data(), m_bytes.size(), m_path.c_str(), m_format,
                                                [this](uint64_t done, uint64_t) {
                                                    m_done.store(done);
                                                    return !m_cancel.load();
                                                },
                                                extras);
    std::lock_guard<std::mutex> hold(m_lock);
    m_result = result;
    m_finished = true;
    m_ended.notify_all();
}

bool NarrixAudioExport::WaitFor(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lk(m_lock);
    // The predicate covers spurious wake-ups and an end that came before the wait.
    return m_ended.wait_for(lk, limit, [this] { return m_finished; });
}

double NarrixAudioExport::Share() const
{
    // An empty text counts as complete, which avoids dividing by zero; 250 of 1000 bytes give
    // 0.25.
    return m_bytes.empty() ? 1.0 : static_cast<double>(m_done.load()) / static_cast<double>(m_bytes.size());
}

OSErr NarrixAudioExport::Result() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_result;
}
