// The silent real-time output; see SpeechSilentOutput.h.
#include "speech/service/SpeechSilentOutput.h"

#include <thread>

SpeechSilentOutput::SpeechSilentOutput(uint64_t bufferMicros) : m_bufferMicros(bufferMicros)
{
}

bool SpeechSilentOutput::Open(int sampleRate)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Other methods divide by m_rate, so only a positive rate is stored; a refused one leaves the
    // state as it was.
    if (sampleRate <= 0)
        return false;
    m_rate = sampleRate;
    m_written = m_played = 0;
    m_last = Clock::now();
    return true;
}

// Each public method that looks at the queue calls this first, as the play position moves only
// here.
void SpeechSilentOutput::Advance()
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    m_played += seconds * m_rate;
    if (m_played > m_written)
        m_played = m_written; // an empty device does not run ahead
}

// The samples are queued first, then the call waits for the excess to play. With 60000
// microseconds at 22050 Hz the capacity is 1323 samples; 2205 written to an empty queue leave 882
// over, a wait of about 40 ms.
bool SpeechSilentOutput::Write(const int16_t* samples, size_t count)
{
    std::unique_lock<std::mutex> hold(m_lock);
    Advance();
    m_written += static_cast<double>(count);
    const double capacity = static_cast<double>(m_bufferMicros) * m_rate / 1e6;
    while (QueuedSamples() > capacity) {
        const double excess = QueuedSamples() - capacity;
        const auto wait = std::chrono::microseconds(static_cast<int64_t>(excess * 1e6 / m_rate) + 100);
        // The lock is released while sleeping so that LatencyMicros and Flush can run meanwhile;
        // the queue is then measured again.
        hold.unlock();
        std::this_thread::sleep_for(wait);
        hold.lock();
        Advance();
    }
    return true;
}

uint64_t SpeechSilentOutput::LatencyMicros()
{
    std::lock_guard<std::mutex> hold(m_lock);
    Advance();
    return static_cast<uint64_t>(QueuedSamples() * 1e6 / m_rate);
}

void SpeechSilentOutput::Drain()
{
    std::unique_lock<std::mutex> hold(m_lock);
    Advance();
    // The counts are fractional, so less than half a sample left counts as played.
    while (QueuedSamples() > 0.5) {
        const auto wait = std::chrono::microseconds(static_cast<int64_t>(QueuedSamples() * 1e6 / m_rate) + 100);
        hold.unlock();
        std::this_thread::sleep_for(wait);
        hold.lock();
        Advance();
    }
}

void SpeechSilentOutput::Flush()
{
    std::lock_guard<std::mutex> hold(m_lock);
    Advance();
    // Dropping the queue also ends a waiting Write or Drain, once its current sleep is over.
    m_played = m_written;
}
