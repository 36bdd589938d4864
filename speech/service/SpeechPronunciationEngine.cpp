// The engine that applies the pronunciation rules, and the service's rule operations;
// see SpeechPronunciationEngine.h.
#include "speech/service/SpeechPronunciationEngine.h"

#include <mutex>
#include <utility>

#include "base/Utf8.h"
#include "speech/service/SpeechEngines.h"
#include "speech/service/SpeechTextSegmenter.h"

namespace {

std::mutex g_rulesLock;

std::shared_ptr<const SpeechPronunciationRules>& CurrentRules()
{
    // Deliberately never destroyed: engines may still speak at process exit.
    static auto* rules = new std::shared_ptr<const SpeechPronunciationRules>(
        std::make_shared<SpeechPronunciationRules>(std::vector<SpeechPronunciationRule>()));
    return *rules;
}

} // namespace

// Passes the engine's audio on, with event positions mapped back onto the segment.
class SpeechPronunciationEngine::MappingSink : public SpeechEngineSink {
public:
    MappingSink(SpeechEngineSink& sink, const SpeechRewrittenText& text, const std::vector<uint32_t>& charOffsets)
        : m_sink(sink), m_text(text), m_charOffsets(charOffsets)
    {
    }

    bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent* events,
                       size_t eventCount) override
    {
        m_events.assign(events, events + eventCount);
        for (SpeechEngineEvent& e : m_events)
            m_text.MapEvent(m_charOffsets, e.textPosition, e.textLength);
        return m_sink.OnSynthesized(samples, count, m_events.data(), m_events.size());
    }

private:
    SpeechEngineSink& m_sink;
    const SpeechRewrittenText& m_text;
    const std::vector<uint32_t>& m_charOffsets;
    std::vector<SpeechEngineEvent> m_events;
};

SpeechPronunciationEngine::SpeechPronunciationEngine(SpeechEngine& inner, const SpeechVoiceCatalog& voices)
    : m_inner(inner), m_voices(voices)
{
}

SpeechPronunciationEngine::SpeechPronunciationEngine(std::unique_ptr<SpeechEngine> inner,
                                                     const SpeechVoiceCatalog& voices)
    : SpeechPronunciationEngine(*inner, voices)
{
    m_owned = std::move(inner);
}

std::vector<std::string> SpeechPronunciationEngine::Languages(const SpeechVoiceInfo& voice)
{
    std::vector<std::string> languages;
    for (const auto& l : voice.languages)
        languages.push_back(l.second);
    return languages;
}

std::shared_ptr<const SpeechPronunciationRules> SpeechPronunciationEngine::Rules()
{
    std::lock_guard<std::mutex> hold(g_rulesLock);
    return CurrentRules();
}

void SpeechPronunciationEngine::SetRules(std::shared_ptr<const SpeechPronunciationRules> rules)
{
    if (!rules)
        rules = std::make_shared<SpeechPronunciationRules>(std::vector<SpeechPronunciationRule>());
    std::lock_guard<std::mutex> hold(g_rulesLock);
    CurrentRules().swap(rules);
    // The old list goes when `rules` does, after the lock.
}

bool SpeechPronunciationEngine::Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text,
                                           bool endPause, SpeechEngineSink& sink, bool markup)
{
    const std::shared_ptr<const SpeechPronunciationRules> rules = Rules();
    if (rules->Empty())
        return m_inner.Synthesize(settings, utf8Text, endPause, sink, markup);
    // The voice's languages, looked up only when there are rules to apply.
    const long voice = m_voices.FindIdentifier(settings.identifier);
    const std::vector<std::string> languages =
        voice >= 0 ? Languages(m_voices.At(static_cast<size_t>(voice))) : std::vector<std::string>();
    // Kept by the thread from one segment to the next, with the room they took.
    thread_local SpeechRewrittenText rewritten;
    thread_local std::vector<uint32_t> charOffsets;
    if (!rules->Rewrite(utf8Text, markup, languages, rewritten))
        return m_inner.Synthesize(settings, utf8Text, endPause, sink, markup);
    // What the rules put in has not been prepared for the engine yet (markup escapes):
    // the whole text gets that preparation again, which changes nothing where it was
    // done before.
    SpeechTextSegment whole;
    whole.begin = 0;
    whole.end = rewritten.Text().size();
    whole.utf8 = Utf8::IsValid(rewritten.Text());
    whole.markup = markup;
    const std::string engineText =
        SpeechTextSegmenter::EngineText(rewritten.Text().data(), whole, charOffsets);
    MappingSink mapping(sink, rewritten, charOffsets);
    return m_inner.Synthesize(settings, engineText, endPause, mapping, markup);
}

// ---------------------------------------------------------------------------------
// The service's operations on rules (SpeechSynthesis.h).

std::string SpeechCheckPronunciationRule(const SpeechPronunciationRule& rule)
{
    return SpeechPronunciationRules::Check(rule);
}

void SpeechSetPronunciationRules(const std::vector<SpeechPronunciationRule>& rules)
{
    SpeechPronunciationEngine::SetRules(std::make_shared<SpeechPronunciationRules>(rules));
}

std::string SpeechApplyPronunciationRules(const VoiceSpec* voice, const std::string& text)
{
    std::vector<std::string> languages;
    if (SpeechEngines* engines = SpeechEngines::Instance()) {
        const SpeechVoiceCatalog& voices = engines->Voices();
        const long index = voice ? voices.Find(*voice) : voices.DefaultIndex();
        if (index >= 0)
            languages = SpeechPronunciationEngine::Languages(voices.At(static_cast<size_t>(index)));
    }
    SpeechRewrittenText rewritten;
    if (!SpeechPronunciationEngine::Rules()->Rewrite(text, false, languages, rewritten))
        return text;
    return rewritten.Text();
}
