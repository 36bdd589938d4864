// An engine in a worker process, for one text or rendering; see SpeechWorkerEngine.h.
#include "speech/service/SpeechWorkerEngine.h"

#include "speech/service/SpeechWorkerLink.h"
#include "speech/service/SpeechWorkerPool.h"

// Speaks through a worker obtained at the first synthesis and held until destruction, when a
// pooled one is handed back. The overload with endPause and markup folds them into flags for the
// other, which picks the worker under m_lock but synthesizes outside it, so Failed and WorkerPid
// need not wait for running speech. Once m_failed is set, no further synthesis is tried.
SpeechWorkerEngine::SpeechWorkerEngine(OSType creator, int sampleRate, bool freshWorker)
    : m_creator(creator), m_sampleRate(sampleRate), m_freshWorker(freshWorker)
{
}

SpeechWorkerEngine::~SpeechWorkerEngine()
{
    // A worker of its own ends with the engine (its last reference goes).
    if (!m_freshWorker)
        SpeechWorkerPool::Instance().Release(m_worker);
}

bool SpeechWorkerEngine::Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                                    SpeechEngineSink& sink, bool markup)
{
    return Synthesize(settings, utf8Text,
                      (endPause ? SpeechWorkerLink::kEndPause : 0u) | (markup ? SpeechWorkerLink::kMarkup : 0u), sink);
}

bool SpeechWorkerEngine::Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text,
                                    uint32_t flags, SpeechEngineSink& sink)
{
    if (m_failed)
        return false;
    std::shared_ptr<SpeechWorker> worker;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_worker)
            m_worker = m_freshWorker ? SpeechWorkerPool::Instance().StartOwn() : SpeechWorkerPool::Instance().Acquire();
        worker = m_worker;
    }
    if (!worker) {
        // Finding no worker is final too: later calls return at once instead of trying to start
        // another.
        m_failed = true;
        return false;
    }
    switch (worker->Synthesize(m_creator, settings, utf8Text, flags, sink)) {
    case SpeechWorker::kCompleted: return true;
    // A stop by the sink is no failure, so the engine can be used again.
    case SpeechWorker::kAborted: return false;
    default: m_failed = true; return false;
    }
}

bool SpeechWorkerEngine::Failed() const
{
    if (m_failed)
        return true;
    std::lock_guard<std::mutex> hold(m_lock);
    // Catches a worker that failed between two calls, which m_failed does not show yet.
    return m_worker && m_worker->Failed();
}

int SpeechWorkerEngine::WorkerPid() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_worker ? static_cast<int>(m_worker->Pid()) : 0;
}
