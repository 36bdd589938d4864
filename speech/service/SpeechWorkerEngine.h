// SpeechWorkerEngine: an engine as the service's side speaks to it — the engine in a
// worker process (SpeechWorker), for one text spoken on a channel or one rendering.
//
// Its first Synthesize takes a worker from the pool (SpeechWorkerPool) and keeps it
// until the engine object goes, so that one text is spoken by one worker. When that
// worker ends or stops answering — during a call or between two — Failed() turns true
// for good: the text has lost its engine, and a new engine object (the next text) gets
// a fresh worker.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHWORKERENGINE_H
#define NARRIX_SPEECH_SERVICE_SPEECHWORKERENGINE_H

#include <atomic>
#include <memory>
#include <mutex>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechSynthesis.h"

class SpeechWorker;

class SpeechWorkerEngine : public SpeechEngine {
public:
    // The engine of the voices of `creator`, which delivers `sampleRate` samples a second.
    // freshWorker: a worker started for this engine alone (SpeechWorkerPool::StartOwn).
    SpeechWorkerEngine(OSType creator, int sampleRate, bool freshWorker = false);
    ~SpeechWorkerEngine() override;

    int SampleRate() const override { return m_sampleRate; }
    bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                    SpeechEngineSink& sink, bool markup = false) override;
    bool Failed() const override;

    // With SpeechWorkerLink's flags (kAsGiven: for probing the engine itself).
    bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, uint32_t flags,
                    SpeechEngineSink& sink);
    // The worker's process id once it has one, else 0 (for tests).
    int WorkerPid() const;

private:
    const OSType m_creator;
    const int m_sampleRate;
    const bool m_freshWorker;
    mutable std::mutex m_lock; // guards m_worker, which is set once
    std::shared_ptr<SpeechWorker> m_worker;
    std::atomic<bool> m_failed{false};
};

#endif
