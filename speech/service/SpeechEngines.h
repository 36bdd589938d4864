// The engines of the process and their voices, together.
//
// espeak-ng always, flite where its libraries are installed. Their voices make one
// catalog, sorted by name, each voice naming its engine by the creator of its
// VoiceSpec ('espk' or 'flte'). The catalog is made on first use, from any thread;
// espeak-ng itself starts when the first of its voices gets an engine. Nothing is torn
// down, so that a channel disposed of at process exit still finds its engine.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHENGINES_H
#define NARRIX_SPEECH_SERVICE_SPEECHENGINES_H

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"

class SpeechEngines {
public:
    // The engines, started on first call; null when no engine can start.
    static SpeechEngines* Instance();

    const SpeechVoiceCatalog& Voices() const { return m_voices; }
    // The engine that speaks `voice`, or null.
    SpeechEngine* EngineFor(const SpeechVoiceInfo& voice) const;

private:
    SpeechEngines() = default;
    bool Start();

    SpeechVoiceCatalog m_voices;
    SpeechEngine* m_flite = nullptr;
};

#endif
