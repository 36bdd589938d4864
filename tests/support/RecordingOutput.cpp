// A paced output that keeps what it is given: see RecordingOutput.h.
#include "tests/support/RecordingOutput.h"

#include <wx/utils.h>

// Each Open adds an empty recording to a shared list and remembers its index; each Write appends
// to that recording and then sleeps to pace the caller. One mutex guards the list, so a test can
// read copies of the samples while an output is still writing.
size_t OutputRecordings::Count()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_texts.size();
}

std::vector<int16_t> OutputRecordings::Samples(size_t index)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return index < m_texts.size() ? m_texts[index] : std::vector<int16_t>();
}

std::shared_ptr<OutputRecordings> OutputRecordings::Install(unsigned speedup)
{
    std::shared_ptr<OutputRecordings> recordings = std::make_shared<OutputRecordings>();
    SpeechSetAudioOutputFactory(
        [recordings, speedup] { return std::unique_ptr<SpeechAudioOutput>(new RecordingOutput(recordings, speedup)); });
    return recordings;
}

RecordingOutput::RecordingOutput(std::shared_ptr<OutputRecordings> recordings, unsigned speedup)
    : m_recordings(std::move(recordings)), m_speedup(speedup ? speedup : 1)
{
}

bool RecordingOutput::Open(int sampleRate)
{
    m_rate = sampleRate;
    std::lock_guard<std::mutex> hold(m_recordings->m_lock);
    m_index = m_recordings->m_texts.size();
    m_recordings->m_texts.emplace_back();
    return true;
}

bool RecordingOutput::Write(const int16_t* samples, size_t count)
{
    {
        std::lock_guard<std::mutex> hold(m_recordings->m_lock);
        std::vector<int16_t>& text = m_recordings->m_texts[m_index];
        text.insert(text.end(), samples, samples + count);
    }
    // The wait comes after the lock is released, so Count and Samples are not held up. 2205
    // samples at 22050 Hz with speedup 10 wait 100000 / 10 = 10000 microseconds.
    wxMicroSleep(count * 1000000ull / unsigned(m_rate) / m_speedup);
    return true;
}
