// A text rendered segment by segment into a sink; see SpeechRenderer.h. The service's
// SpeechRenderText operation is here too.
#include "speech/service/SpeechRenderer.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechWordLocator.h"

// Collects one segment's samples and word events while the engine runs (under its lock).
class SpeechRenderer::SegmentBuffer : public SpeechEngineSink {
public:
    explicit SegmentBuffer(std::vector<int16_t>& samples, std::vector<SpeechEngineEvent>& events)
        : m_samples(samples), m_events(events)
    {
    }
    bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent* events,
                       size_t eventCount) override
    {
        for (size_t i = 0; i < eventCount; ++i)
            if (events[i].kind == SpeechEngineEvent::Word)
                m_events.push_back(events[i]); // samples count from the call's start
        m_samples.insert(m_samples.end(), samples, samples + count);
        return true;
    }

private:
    std::vector<int16_t>& m_samples;
    std::vector<SpeechEngineEvent>& m_events;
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
    engine = engines.NewEngine(voice, settings.freshEngine);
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
                             const SpeechRenderProgress& progress, bool continuing)
{
    if (!sink.Begin(m_engine.SampleRate()))
        return ioErr;
    SpeechTextSegmenter segmenter(text, size, SpeechTextSegmenter::kMaxBytes, m_markup);
    SpeechTextSegment segment;
    std::vector<uint32_t> charOffsets;
    std::vector<int16_t> samples;
    std::vector<SpeechEngineEvent> events;
    SpeechWordLocator locator(text, size);
    uint64_t written = 0;  // samples handed to the sink
    uint64_t lastMark = 0; // the sample of the last word reported
    bool started = continuing; // the first sound has been written
    size_t silenceLeft = static_cast<size_t>(kMaxLeadingSilence * m_engine.SampleRate());
    while (segmenter.Next(segment)) {
        const std::string utf8 = SpeechTextSegmenter::EngineText(text, segment, charOffsets);
        samples.clear();
        events.clear();
        SegmentBuffer buffer(samples, events);
        // The buffer never stops the engine: false is the engine's failure.
        if (!m_engine.Synthesize(m_settings, utf8, segment.endsSentence, buffer, segment.markup))
            return synthFailed;
        size_t trimmed = 0;
        if (!started) {
            trimmed = LeadingSilence(samples.data(), samples.size(), silenceLeft);
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(trimmed));
            silenceLeft -= trimmed;
            started = !samples.empty() || silenceLeft == 0;
        }
        // The words, as a channel reports them (SpeechChannelImpl::SegmentSink): at the
        // segment's samples less the silence left out, never behind the word before nor
        // past the segment's end.
        for (const SpeechEngineEvent& e : events) {
            if (charOffsets.empty())
                break;
            size_t index = e.textPosition > 0 ? static_cast<size_t>(e.textPosition - 1) : 0;
            index = std::min(index, charOffsets.size() - 1);
            const size_t last = std::min(index + static_cast<size_t>(std::max(e.textLength, 0)), charOffsets.size() - 1);
            size_t pos = 0, len = 0;
            if (!locator.Locate(segment.begin + charOffsets[index], segment, pos, len, segment.begin + charOffsets[last]))
                continue;
            const int64_t at = e.sample - static_cast<int64_t>(trimmed);
            uint64_t sample = written + static_cast<uint64_t>(std::max<int64_t>(at, 0));
            sample = std::min(std::max(sample, lastMark), written + samples.size());
            lastMark = sample;
            sink.Word(sample, pos, len);
        }
        written += samples.size();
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
