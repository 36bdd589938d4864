// The engines of the service and their voices, together.
//
// The engines (espeak-ng always, flite where its libraries are installed) run in worker
// processes (SpeechWorkerPool); this is what the service's side knows of them: their
// voices in one catalog, sorted by name, each voice naming its engine by the creator of
// its VoiceSpec ('espk' or 'flte'), and each engine's sample rate, as the first worker
// told them. The catalog is made on first use, from any thread (that first use starts a
// worker), and then only read. Nothing is torn down, so that a channel disposed of at
// process exit still finds it. Each engine made here speaks behind the process's
// pronunciation rules (SpeechPronunciationEngine).
#ifndef NARRIX_SPEECH_SERVICE_SPEECHENGINES_H
#define NARRIX_SPEECH_SERVICE_SPEECHENGINES_H

#include <map>
#include <memory>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"

class SpeechEngines {
public:
    // The engines' voices, listed on first call; null when no engine can start.
    static SpeechEngines* Instance();

    const SpeechVoiceCatalog& Voices() const { return m_voices; }
    // The rate of the samples of `voice`'s engine; 0 when it has none.
    int SampleRate(const SpeechVoiceInfo& voice) const;
    // A new engine that speaks `voice` (behind the pronunciation rules), for one text or
    // one rendering; null when the voice's engine is unknown. The one place where engines
    // are made.
    std::unique_ptr<SpeechEngine> NewEngine(const SpeechVoiceInfo& voice, bool freshWorker = false) const;

private:
    SpeechEngines() = default;
    bool Start();

    SpeechVoiceCatalog m_voices;
    std::map<OSType, int> m_sampleRates; // by creator
};

#endif
