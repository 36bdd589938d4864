// The engines of the process and their voices; see SpeechEngines.h.
#include "speech/service/SpeechEngines.h"

#include <utility>
#include <vector>

#include "speech/service/SpeechEspeakEngine.h"
#include "speech/service/SpeechFliteEngine.h"

SpeechEngines* SpeechEngines::Instance()
{
    // Deliberately never destroyed, like the engines themselves.
    static SpeechEngines* const engines = [] {
        SpeechEngines* e = new SpeechEngines;
        if (!e->Start()) {
            delete e;
            return static_cast<SpeechEngines*>(nullptr);
        }
        return e;
    }();
    return engines;
}

bool SpeechEngines::Start()
{
    // espeak-ng itself starts when its first voice is asked for (EngineFor).
    std::vector<SpeechVoiceInfo> voices = SpeechEspeakEngine::ListVoices();
    for (SpeechVoiceInfo& v : voices)
        v.voiceSpec.creator = SpeechVoiceCatalog::kCreator;
    if (SpeechFliteEngine* flite = SpeechFliteEngine::Instance()) {
        m_flite = flite;
        voices.insert(voices.end(), flite->Voices().begin(), flite->Voices().end());
    }
    if (voices.empty())
        return false;
    m_voices.Build(std::move(voices), SpeechVoiceCatalog::LocaleFromEnvironment());
    return true;
}

SpeechEngine* SpeechEngines::EngineFor(const SpeechVoiceInfo& voice) const
{
    if (voice.voiceSpec.creator == SpeechFliteEngine::kCreator)
        return WithRules(m_flite);
    return WithRules(SpeechEspeakEngine::Instance());
}

SpeechEngine* SpeechEngines::WithRules(SpeechEngine* engine) const
{
    if (!engine)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_rulesLock);
    for (const auto& wrapper : m_withRules)
        if (&wrapper->Inner() == engine)
            return wrapper.get();
    m_withRules.emplace_back(new SpeechPronunciationEngine(*engine, m_voices));
    return m_withRules.back().get();
}
