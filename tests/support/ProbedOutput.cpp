// The sound server output with a probe: see ProbedOutput.h.
#include "ProbedOutput.h"

// Forwards playback calls to a sound server output and notes their outcome in a probe shared with
// whoever measures. Opening restarts the probe, so its figures belong to the latest text.
ProbedOutput::ProbedOutput(std::shared_ptr<OutputProbe> p) : m_p(std::move(p)), m_out(SpeechNewSoundServerOutput())
{
}

bool ProbedOutput::Open(int sampleRate)
{
    m_p->Restart(sampleRate);
    return m_out->Open(sampleRate);
}

bool ProbedOutput::Write(const int16_t* samples, size_t count)
{
    // The output is called before the lock is taken, so a slow write does not hold up HeardAt.
    const bool ok = m_out->Write(samples, count);
    std::lock_guard<std::mutex> hold(m_p->lock);
    if (!m_p->gotFirst && count > 0) {
        m_p->gotFirst = true;
        m_p->firstWrite = OutputProbe::Clock::now();
    }
    m_p->written += static_cast<int64_t>(count);
    return ok;
}

uint64_t ProbedOutput::LatencyMicros()
{
    const uint64_t micros = m_out->LatencyMicros();
    std::lock_guard<std::mutex> hold(m_p->lock);
    // Time, sample count and latency are stored under one lock, so HeardAt cannot mix two
    // readings.
    m_p->readAt = OutputProbe::Clock::now();
    m_p->readWritten = m_p->written;
    m_p->readMicros = micros;
    return micros;
}

void ProbedOutput::Flush()
{
    m_out->Flush();
    std::lock_guard<std::mutex> hold(m_p->lock);
    m_p->flushed = true;
    m_p->flushDone = OutputProbe::Clock::now();
}

bool ProbedOutput::Rewrite(size_t count, const int16_t* replacement, size_t replacementCount)
{
    if (!m_out->Rewrite(count, replacement, replacementCount))
        return false;
    std::lock_guard<std::mutex> hold(m_p->lock);
    // Replacing 1000 samples with 400 takes 600 off the count.
    m_p->written -= static_cast<int64_t>(count - replacementCount);
    return true;
}

std::shared_ptr<OutputProbe> ProbedOutput::Install()
{
    std::shared_ptr<OutputProbe> probe = std::make_shared<OutputProbe>();
    // The factory's copy of the pointer keeps the probe alive between outputs.
    SpeechSetAudioOutputFactory([probe] { return std::unique_ptr<SpeechAudioOutput>(new ProbedOutput(probe)); });
    return probe;
}
