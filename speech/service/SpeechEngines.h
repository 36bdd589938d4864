// The engines of the process and their voices, together.
//
// espeak-ng always, flite where its libraries are installed. Their voices make one
// catalog, sorted by name, each voice naming its engine by the creator of its
// VoiceSpec ('espk' or 'flte'). The catalog is made on first use, from any thread;
// espeak-ng itself starts when the first of its voices gets an engine. Nothing is torn
// down, so that a channel disposed of at process exit still finds its engine.
// Channels and renderings get each engine behind the process's pronunciation rules
// (SpeechPronunciationEngine).
#ifndef NARRIX_SPEECH_SERVICE_SPEECHENGINES_H
#define NARRIX_SPEECH_SERVICE_SPEECHENGINES_H

#include <memory>
#include <mutex>
#include <vector>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechPronunciationEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"

class SpeechEngines {
public:
    // The engines, started on first call; null when no engine can start.
    static SpeechEngines* Instance();

    const SpeechVoiceCatalog& Voices() const { return m_voices; }
    // The engine that speaks `voice` (behind the pronunciation rules), or null.
    SpeechEngine* EngineFor(const SpeechVoiceInfo& voice) const;

private:
    SpeechEngines() = default;
    bool Start();

    SpeechVoiceCatalog m_voices;
    SpeechEngine* m_flite = nullptr;

    // `engine` behind the pronunciation rules: one wrapper an engine, made on first use.
    SpeechEngine* WithRules(SpeechEngine* engine) const;
    mutable std::mutex m_rulesLock;
    mutable std::vector<std::unique_ptr<SpeechPronunciationEngine>> m_withRules;
};

#endif
