// The engines' voices and their sample rates; see SpeechEngines.h.
#include "speech/service/SpeechEngines.h"

#include <utility>
#include <vector>

#include "speech/service/SpeechPronunciationEngine.h"
#include "speech/service/SpeechWorkerEngine.h"
#include "speech/service/SpeechWorkerPool.h"

// Asks the worker pool once for its engines and voices, keeps the usable sample rates and voices,
// and builds a wrapped worker engine per request from them. Start fills both members before
// Instance hands out the pointer, so the const methods only read. A failed start is kept as null
// in the static and not tried again in this process.
SpeechEngines* SpeechEngines::Instance()
{
    // Deliberately never destroyed.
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
    std::vector<SpeechWorker::Engine> engines;
    std::vector<SpeechVoiceInfo> voices;
    if (!SpeechWorkerPool::Instance().Catalog(engines, voices))
        return false;
    // An engine reporting rate 0 gets no entry; that absence drops its voices below and makes
    // SampleRate return 0 for them.
    for (const SpeechWorker::Engine& engine : engines)
        if (engine.sampleRate > 0)
            m_sampleRates[engine.creator] = engine.sampleRate;
    // Only the voices of an engine that started.
    std::vector<SpeechVoiceInfo> usable;
    for (SpeechVoiceInfo& v : voices)
        if (m_sampleRates.count(v.voiceSpec.creator))
            usable.push_back(std::move(v));
    if (usable.empty())
        return false;
    m_voices.Build(std::move(usable), SpeechVoiceCatalog::LocaleFromEnvironment());
    return true;
}

int SpeechEngines::SampleRate(const SpeechVoiceInfo& voice) const
{
    auto it = m_sampleRates.find(voice.voiceSpec.creator);
    return it == m_sampleRates.end() ? 0 : it->second;
}

std::unique_ptr<SpeechEngine> SpeechEngines::NewEngine(const SpeechVoiceInfo& voice, bool freshWorker) const
{
    const int rate = SampleRate(voice);
    if (rate <= 0)
        return nullptr;
    // Ownership of the worker engine passes to the pronunciation engine around it; freshWorker
    // concerns only the inner one.
    return std::unique_ptr<SpeechEngine>(new SpeechPronunciationEngine(
        std::unique_ptr<SpeechEngine>(new SpeechWorkerEngine(voice.voiceSpec.creator, rate, freshWorker)), m_voices));
}
