// The sound server output; see SpeechSoundServerOutput.h.
#include "speech/service/SpeechSoundServerOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace {

const pa_usec_t kTargetMicros = 80000;  // audio kept queued at the server
const pa_usec_t kRefillMicros = 20000;  // the server asks for more in steps of this
const pa_usec_t kStartMicros = 20000;   // playback starts once this much is queued

} // namespace

SpeechSoundServerOutput::~SpeechSoundServerOutput()
{
    if (m_stream)
        pa_simple_free(m_stream);
}

bool SpeechSoundServerOutput::Open(int sampleRate)
{
    if (m_stream || sampleRate <= 0)
        return false;
    pa_sample_spec sampleSpec;
    sampleSpec.format = PA_SAMPLE_S16NE;
    sampleSpec.rate = static_cast<uint32_t>(sampleRate);
    sampleSpec.channels = 1;
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetMicros, &sampleSpec));
    attr.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(kStartMicros, &sampleSpec));
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRefillMicros, &sampleSpec));
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    m_stream = pa_simple_new(nullptr, "Narrix", PA_STREAM_PLAYBACK, nullptr, "Speech", &sampleSpec, nullptr,
                             &attr, &error);
    return m_stream != nullptr;
}

bool SpeechSoundServerOutput::Write(const int16_t* samples, size_t count)
{
    if (!m_stream)
        return false;
    int error = 0;
    return pa_simple_write(m_stream, samples, count * sizeof(int16_t), &error) == 0;
}

uint64_t SpeechSoundServerOutput::LatencyMicros()
{
    if (!m_stream)
        return 0;
    int error = 0;
    const pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
    return latency == static_cast<pa_usec_t>(-1) ? 0 : latency;
}

void SpeechSoundServerOutput::Drain()
{
    int error = 0;
    if (m_stream)
        pa_simple_drain(m_stream, &error);
}

void SpeechSoundServerOutput::Flush()
{
    int error = 0;
    if (m_stream)
        pa_simple_flush(m_stream, &error);
}
