// The engine worker process's requests; see SpeechWorkerServer.h.
#include "speech/service/SpeechWorkerServer.h"

#include <chrono>
#include <vector>

#include "speech/service/SpeechEspeakEngine.h"
#include "speech/service/SpeechFliteEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"

namespace {

// Audio goes back in frames of at least this many samples, but for the first chunk of a
// call, which goes at once (the first sound waits for it).
const size_t kFrameSamples = 8192;
// The socket is looked at for an abort this often at most while the engine runs (the
// engine delivers a chunk every few microseconds; a look is a system call).
const std::chrono::microseconds kAbortLook(500);

// Null for an unknown creator, and also when the engine itself has no instance; Synthesize answers
// both with kEngineFailed.
SpeechEngine* EngineFor(uint32_t creator)
{
    if (creator == SpeechFliteEngine::kCreator)
        return SpeechFliteEngine::Instance();
    if (creator == SpeechVoiceCatalog::kCreator)
        return SpeechEspeakEngine::Instance();
    return nullptr;
}

// The fields carry no tags, so their order and widths are the format: a change here needs the same
// change where they are read. The number of languages goes ahead of the pairs to tell the reader
// where they end.
void PutVoice(SpeechWorkerLink::Writer& w, const SpeechVoiceInfo& v, uint32_t creator)
{
    w.U32(creator).U32(v.voiceSpec.id).String(v.identifier).String(v.name);
    w.U32(static_cast<uint32_t>(v.languages.size()));
    for (const auto& language : v.languages)
        w.I32(language.first).String(language.second);
    w.I32(v.gender).I32(v.age).I32(v.pitch).I32(v.rate).I32(v.volume);
}

} // namespace

// Sends the engine's audio back in frames, and looks for an abort after each chunk.
class SpeechWorkerServer::FrameSink : public SpeechEngineSink {
public:
    FrameSink(SpeechWorkerServer& server, uint32_t call) : m_server(server), m_call(call) { }

    // Gathers the engine's chunks and returns false to have the engine stop.
    bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent* events,
                       size_t eventCount) override
    {
        m_events.insert(m_events.end(), events, events + eventCount);
        m_samples.insert(m_samples.end(), samples, samples + count);
        // Events alone do not trigger the first frame; they wait for samples. If the first chunk
        // has 300 samples, it goes at once; chunks of 3000 after it go out three together, at
        // 9000.
        if ((!m_sentAny && !m_samples.empty()) || m_samples.size() >= kFrameSamples)
            Flush();
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now - m_lookedAt >= kAbortLook) {
            m_lookedAt = now;
            LookForAbort();
        }
        return !m_aborted;
    }

    // Sends what is left; false when the service has gone.
    bool Flush()
    {
        if (m_events.empty() && m_samples.empty())
            return !m_server.m_closed;
        SpeechWorkerLink::Writer w;
        // 4 bytes for the event count, 20 for each event (4 + 4 + 8 + 4) and 2 for each sample:
        // two events and 100 samples make 244.
        w.Bytes().reserve(4 + m_events.size() * 20 + m_samples.size() * sizeof(int16_t));
        w.U32(static_cast<uint32_t>(m_events.size()));
        for (const SpeechEngineEvent& e : m_events)
            w.I32(e.kind).I32(e.textPosition).I64(e.sample).I32(e.textLength);
        // No sample count is written: it follows from the bytes left after the events.
        w.Raw(m_samples.data(), m_samples.size() * sizeof(int16_t));
        m_events.clear();
        m_samples.clear();
        m_sentAny = true;
        if (!m_server.m_link.Send(SpeechWorkerLink::kAudio, w.Bytes()))
            m_server.m_closed = true;
        return !m_server.m_closed;
    }

    bool Aborted() const { return m_aborted; }

private:
    // Reads the socket until no whole frame is waiting. Frames other than aborts and pings are
    // dropped here, so the next request must not be sent before this call's kDone.
    void LookForAbort()
    {
        SpeechWorkerLink::Type type;
        std::string payload;
        for (;;) {
            const SpeechWorkerLink::Status s = m_server.m_link.Poll(type, payload);
            if (s == SpeechWorkerLink::kTimedOut)
                return;
            if (s != SpeechWorkerLink::kOk) {
                // Both are set: m_aborted stops the engine, m_closed ends Run's loop.
                m_server.m_closed = true;
                m_aborted = true;
                return;
            }
            if (type == SpeechWorkerLink::kAbort) {
                SpeechWorkerLink::Reader r(payload);
                // An abort may arrive after its call has ended. One for call 7 that is read while
                // call 8 runs must not stop call 8.
                if (r.U32() == m_call)
                    m_aborted = true;
            } else if (type == SpeechWorkerLink::kPing) {
                // Run cannot answer while the engine has the thread, so a ping during a call is
                // answered from here.
                m_server.m_link.Send(SpeechWorkerLink::kPong);
            }
        }
    }

    SpeechWorkerServer& m_server;
    const uint32_t m_call;
    std::vector<SpeechEngineEvent> m_events;
    std::vector<int16_t> m_samples;
    bool m_sentAny = false;
    bool m_aborted = false;
    // Starts at the clock's epoch, so the first chunk normally brings a look at once.
    std::chrono::steady_clock::time_point m_lookedAt;
};

// Returns 1 if the kReady frame could not be sent, otherwise 0, also after a broken frame.
int SpeechWorkerServer::Run()
{
    if (!SendReady())
        return 1;
    SpeechWorkerLink::Type type;
    std::string payload;
    // FrameSink sets m_closed when it loses the service in the middle of a call.
    while (!m_closed) {
        const SpeechWorkerLink::Status s =
            m_link.Receive(type, payload, std::chrono::steady_clock::time_point::max());
        if (s == SpeechWorkerLink::kTimedOut)
            continue;
        if (s != SpeechWorkerLink::kOk)
            break;
        // The results of the handlers are not needed: a service that has gone shows in m_closed or
        // in the next Receive.
        switch (type) {
        case SpeechWorkerLink::kListVoices: SendVoices(); break;
        case SpeechWorkerLink::kSynthesize: Synthesize(payload); break;
        case SpeechWorkerLink::kPing: m_link.Send(SpeechWorkerLink::kPong); break;
        default: break; // an abort that came after its call had ended
        }
    }
    return 0;
}

bool SpeechWorkerServer::SendReady()
{
    SpeechWorkerLink::Writer w;
    w.U32(SpeechWorkerLink::kProtocolVersion);
    // Both engines are asked for before kReady is sent. One without an instance is left out, and
    // the count below must match the entries written: with flite alone it is 1.
    SpeechEspeakEngine* espeak = SpeechEspeakEngine::Instance();
    SpeechFliteEngine* flite = SpeechFliteEngine::Instance();
    w.U32((espeak ? 1 : 0) + (flite ? 1 : 0));
    if (espeak)
        w.U32(SpeechVoiceCatalog::kCreator).I32(espeak->SampleRate()).String("espeak-ng " + espeak->Version());
    if (flite)
        w.U32(SpeechFliteEngine::kCreator).I32(flite->SampleRate()).String("flite");
    return m_link.Send(SpeechWorkerLink::kReady, w.Bytes());
}

bool SpeechWorkerServer::SendVoices()
{
    // Gathered first, because the frame starts with the number of voices from both engines.
    std::vector<std::pair<uint32_t, SpeechVoiceInfo>> voices;
    if (SpeechEspeakEngine::Instance())
        for (SpeechVoiceInfo& v : SpeechEspeakEngine::ListVoices())
            voices.emplace_back(+SpeechVoiceCatalog::kCreator, std::move(v));
    // These are copied, where the espeak-ng entries above are moved. The plus sign passes kCreator
    // as a plain value, so that emplace_back's reference does not need the constant to have a
    // definition of its own.
    if (SpeechFliteEngine* flite = SpeechFliteEngine::Instance())
        for (const SpeechVoiceInfo& v : flite->Voices())
            voices.emplace_back(+SpeechFliteEngine::kCreator, v);
    SpeechWorkerLink::Writer w;
    w.U32(static_cast<uint32_t>(voices.size()));
    for (const auto& v : voices)
        PutVoice(w, v.second, v.first);
    return m_link.Send(SpeechWorkerLink::kVoices, w.Bytes());
}

// Runs one call from request to kDone. The fields are read in the order in which the request holds
// them, and the sink sends the audio while the engine works.
bool SpeechWorkerServer::Synthesize(const std::string& payload)
{
    SpeechWorkerLink::Reader r(payload);
    const uint32_t call = r.U32();
    const uint32_t creator = r.U32();
    const uint32_t flags = r.U32();
    SpeechEngineSettings settings;
    settings.pitch = r.I32();
    settings.rate = r.I32();
    settings.volume = r.I32();
    settings.identifier = r.String();
    const std::string text = r.String();
    // One check covers all the reads, since a Reader that has failed stays failed and gives zeros
    // and empty strings. A malformed request reaches no engine but still gets its kDone.
    SpeechEngine* engine = r.Ok() ? EngineFor(creator) : nullptr;
    FrameSink sink(*this, call);
    bool ok = false;
    if (engine) {
        const bool endPause = (flags & SpeechWorkerLink::kEndPause) != 0;
        const bool markup = (flags & SpeechWorkerLink::kMarkup) != 0;
        // The cast relies on EngineFor, which gives the espeak-ng engine for this creator. With
        // another creator the flag has no effect.
        if ((flags & SpeechWorkerLink::kAsGiven) && creator == SpeechVoiceCatalog::kCreator)
            ok = static_cast<SpeechEspeakEngine*>(engine)->SynthesizeAsGiven(settings, text, endPause, sink, markup);
        else
            ok = engine->Synthesize(settings, text, endPause, sink, markup);
    }
    // The rest of the audio must go out before kDone, which ends the call for the service.
    if (!sink.Flush())
        return false;
    // Success is looked at first: if the engine finishes its text although an abort was seen, the
    // call counts as completed. Only a call that did not succeed is told apart as aborted or
    // failed.
    const SpeechWorkerLink::Result result = ok ? SpeechWorkerLink::kCompleted
        : sink.Aborted()                       ? SpeechWorkerLink::kAborted
                                               : SpeechWorkerLink::kEngineFailed;
    SpeechWorkerLink::Writer w;
    w.U32(call).U32(result);
    return m_link.Send(SpeechWorkerLink::kDone, w.Bytes());
}
