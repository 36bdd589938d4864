// A text rendered segment by segment into a sink; see SpeechRenderer.h. The service's
// SpeechRenderText operation is here too.
#include "speech/service/SpeechRenderer.h"

#include <chrono>
#include <string>
#include <thread>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechTextSegmenter.h"

// Collects one segment's samples while the engine runs (under its lock).
class SpeechRenderer::SegmentBuffer : public SpeechEngineSink {
public:
    explicit SegmentBuffer(std::vector<int16_t>& samples) : m_samples(samples) { }
    bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent*, size_t) override
    {
        m_samples.insert(m_samples.end(), samples, samples + count);
        return true;
    }

private:
    std::vector<int16_t>& m_samples;
};

OSErr SpeechRenderer::ResolveSettings(const SpeechEngines& engines, const SpeechRenderSettings& settings,
                                      SpeechEngineSettings& resolved, std::unique_ptr<SpeechEngine>& engine)
{
    const SpeechVoiceCatalog& voices = engines.Voices();
    const long index = settings.hasVoice ? voices.Find(settings.voice) : voices.DefaultIndex();
    if (index < 0)
        return voiceNotFound;
    const SpeechVoiceInfo& voice = voices.At(static_cast<size_t>(index));
    // As a new channel starts with the voice's own values and its setters clamp.
    const Fixed pitch = SpeechChannelImpl::Clamp(settings.pitch >= 0 ? settings.pitch : voice.pitch,
                                                 SpeechChannelImpl::kMinPitch, SpeechChannelImpl::kMaxPitch);
    const Fixed rate = SpeechChannelImpl::Clamp(settings.rate >= 0 ? settings.rate : voice.rate,
                                                SpeechChannelImpl::kMinRate, SpeechChannelImpl::kMaxRate);
    const Fixed volume = SpeechChannelImpl::Clamp(settings.volume >= 0 ? settings.volume : voice.volume,
                                                  SpeechChannelImpl::kMinVolume, SpeechChannelImpl::kMaxVolume);
    engine = engines.NewEngine(voice);
    if (!engine)
        return noSynthFound;
    resolved.identifier = voice.identifier;
    resolved.pitch = SpeechChannelImpl::RoundFixed(pitch);
    resolved.rate = SpeechChannelImpl::RoundFixed(rate);
    resolved.volume = SpeechChannelImpl::RoundFixed(static_cast<int64_t>(volume) * 100);
    return noErr;
}

SpeechRenderer::SpeechRenderer(SpeechEngine& engine, const SpeechEngineSettings& settings, bool markup)
    : m_engine(engine), m_settings(settings), m_markup(markup)
{
}

size_t SpeechRenderer::LeadingSilence(const int16_t* samples, size_t count, size_t limit)
{
    size_t n = 0;
    while (n < count && n < limit && samples[n] == 0)
        ++n;
    return n;
}

OSErr SpeechRenderer::Render(const char* text, size_t size, SpeechRenderSink& sink,
                             const SpeechRenderProgress& progress)
{
    if (!sink.Begin(m_engine.SampleRate()))
        return ioErr;
    SpeechTextSegmenter segmenter(text, size, SpeechTextSegmenter::kMaxBytes, m_markup);
    SpeechTextSegment segment;
    std::vector<uint32_t> charOffsets;
    std::vector<int16_t> samples;
    bool started = false; // the first sound has been written
    size_t silenceLeft = static_cast<size_t>(kMaxLeadingSilence * m_engine.SampleRate());
    while (segmenter.Next(segment)) {
        const std::string utf8 = SpeechTextSegmenter::EngineText(text, segment, charOffsets);
        samples.clear();
        SegmentBuffer buffer(samples);
        // The buffer never stops the engine: false is the engine's failure.
        if (!m_engine.Synthesize(m_settings, utf8, segment.endsSentence, buffer, segment.markup))
            return synthFailed;
        if (!started) {
            const size_t silent = LeadingSilence(samples.data(), samples.size(), silenceLeft);
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(silent));
            silenceLeft -= silent;
            started = !samples.empty() || silenceLeft == 0;
        }
        if (!samples.empty() && !sink.Write(samples.data(), samples.size()))
            return ioErr;
        if (progress && !progress(segment.end, size))
            return userCanceledErr;
        // Turns on a worker are not fair: without a pause this thread would take its turn again
        // at once, and a channel waiting to speak would wait for the whole rendering.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return noErr;
}

OSErr SpeechRenderText(const SpeechRenderSettings& settings, const void* textBuf, unsigned long textBytes,
                       SpeechRenderSink& sink, const SpeechRenderProgress& progress)
{
    if (!textBuf && textBytes)
        return paramErr;
    SpeechEngines* engines = SpeechEngines::Instance();
    if (!engines)
        return noSynthFound;
    SpeechEngineSettings resolved;
    std::unique_ptr<SpeechEngine> engine;
    const OSErr err = SpeechRenderer::ResolveSettings(*engines, settings, resolved, engine);
    if (err != noErr)
        return err;
    return SpeechRenderer(*engine, resolved, settings.markup)
        .Render(static_cast<const char*>(textBuf), textBytes, sink, progress);
}
