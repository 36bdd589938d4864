// The pronunciation rules at the engine boundary: an engine that wraps another and
// hands it each segment as the process's rules rewrite it.
//
// Channels and renderings give it a segment's engine text as they would give the
// engine; it rewrites the text with the rules that apply to the voice's languages,
// lets the text the rules put in have the same preparation every engine text gets
// (markup escapes; what an engine needs beyond that it does itself), and maps the
// positions of the engine's events back onto the segment it was given
// (SpeechRewrittenText). A segment no rule changes goes to the engine untouched, so
// without rules, or where none matches, nothing differs from the engine alone.
//
// The rules are the process's, set through SpeechSetPronunciationRules (declared in
// SpeechSynthesis.h and defined here); each Synthesize call takes the list in force
// when it starts, so speech under way takes a new list from its next segment on.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHPRONUNCIATIONENGINE_H
#define NARRIX_SPEECH_SERVICE_SPEECHPRONUNCIATIONENGINE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechPronunciationRules.h"
#include "speech/service/SpeechVoiceCatalog.h"

class SpeechPronunciationEngine : public SpeechEngine {
public:
    // `inner` speaks; `voices` tells each voice's languages. Both outlive the wrapper.
    SpeechPronunciationEngine(SpeechEngine& inner, const SpeechVoiceCatalog& voices);
    // The same, owning the engine that speaks.
    SpeechPronunciationEngine(std::unique_ptr<SpeechEngine> inner, const SpeechVoiceCatalog& voices);

    int SampleRate() const override { return m_inner.SampleRate(); }
    bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                    SpeechEngineSink& sink, bool markup = false) override;
    bool Failed() const override { return m_inner.Failed(); }

    SpeechEngine& Inner() const { return m_inner; }

    // The process's rules (never null), and a new list of them.
    static std::shared_ptr<const SpeechPronunciationRules> Rules();
    static void SetRules(std::shared_ptr<const SpeechPronunciationRules> rules);
    // A voice's languages, as rules look at them.
    static std::vector<std::string> Languages(const SpeechVoiceInfo& voice);

private:
    class MappingSink;

    std::unique_ptr<SpeechEngine> m_owned;
    SpeechEngine& m_inner;
    const SpeechVoiceCatalog& m_voices;
};

#endif
