// An audio output that plays through the process's connection to the sound server
// (SpeechSoundServer); see SpeechSoundServerOutput.h.
#include "speech/service/SpeechSoundServerOutput.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "speech/service/SpeechSoundServer.h"

namespace {

typedef SpeechServerStream::Clock Clock;

// How long Open waits for a connection or a stream that is not ready yet.
const std::chrono::milliseconds kOpenPatience(1000);
// A server that answers no timing request for this long while audio is queued is
// given up for the rest of the text.
const std::chrono::milliseconds kStallLimit(2000);

} // namespace

void SpeechSoundServerOutput::Prepare(int sampleRate)
{
    SpeechSoundServer& server = SpeechSoundServer::Get();
    if (!server.Started() || sampleRate <= 0)
        return;
    server.Lock();
    // Only the first time: reconnecting is left to the next text (Open).
    if (!server.HasContext())
        server.Connect(sampleRate);
    server.Unlock();
}

SpeechSoundServerOutput::~SpeechSoundServerOutput()
{
    if (!m_stream)
        return;
    SpeechSoundServer& server = SpeechSoundServer::Get();
    server.Lock();
    if (m_stream->broken) {
        m_stream->inUse = false;
        server.Forget(m_stream);
    } else {
        server.Release(m_stream);
    }
    server.Unlock();
}

bool SpeechSoundServerOutput::Open(int sampleRate)
{
    SpeechSoundServer& server = SpeechSoundServer::Get();
    if (m_stream || sampleRate <= 0 || !server.Started())
        return false;
    const Clock::time_point end = Clock::now() + kOpenPatience;
    server.Lock();
    server.Connect(sampleRate);
    for (;;) {
        SpeechServerStream* s = server.Ready(sampleRate);
        if (s) {
            s->inUse = true;
            m_stream = s;
            break;
        }
        if (server.Hopeless() || Clock::now() >= end)
            break;
        server.MoreIfAllTaken(sampleRate);
        server.Unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        server.Lock();
    }
    if (!m_stream && !server.Hopeless())
        server.Trace("the sound server does not answer", "no reply within a second");
    server.Unlock();
    return m_stream != nullptr;
}

bool SpeechSoundServerOutput::Write(const int16_t* samples, size_t count)
{
    if (!m_stream)
        return false;
    SpeechSoundServer& server = SpeechSoundServer::Get();
    server.Lock();
    const bool ok = !m_stream->broken;
    if (ok) {
        m_stream->pending.insert(m_stream->pending.end(), samples, samples + count);
        SpeechSoundServer::Push(m_stream);
    }
    server.Unlock();
    return ok && !Failed();
}

uint64_t SpeechSoundServerOutput::LatencyMicros()
{
    if (!m_stream)
        return 0;
    SpeechSoundServer& server = SpeechSoundServer::Get();
    server.Lock();
    int64_t queued = SpeechSoundServer::QueuedAtServer(m_stream, true);
    if (queued < 0)
        queued = m_stream->sentSinceFlush; // no reply since the flush: all of it, at most
    queued += static_cast<int64_t>(m_stream->pending.size());
    if (queued > 0)
        SpeechSoundServer::AskTiming(m_stream);
    const int rate = m_stream->rate;
    server.Unlock();
    return static_cast<uint64_t>(queued * 1e6 / rate);
}

void SpeechSoundServerOutput::Drain()
{
    // Starts playing what is queued even if it is less than the stream waits for; the
    // caller follows LatencyMicros down to zero.
    if (!m_stream)
        return;
    SpeechSoundServer& server = SpeechSoundServer::Get();
    server.Lock();
    SpeechSoundServer::Trigger(m_stream);
    server.Unlock();
}

void SpeechSoundServerOutput::Flush()
{
    if (!m_stream)
        return;
    SpeechSoundServer& server = SpeechSoundServer::Get();
    server.Lock();
    SpeechSoundServer::Flush(m_stream);
    server.Unlock();
}

bool SpeechSoundServerOutput::Rewrite(size_t count, const int16_t* replacement, size_t replacementCount)
{
    if (!m_stream || replacementCount > count)
        return false;
    SpeechSoundServer& server = SpeechSoundServer::Get();
    server.Lock();
    SpeechServerStream* s = m_stream;
    const size_t fromPending = std::min(count, s->pending.size());
    const size_t fromServer = count - fromPending;
    const bool ok = fromServer == 0 || SpeechSoundServer::Overwrite(s, fromServer, replacement, replacementCount);
    if (ok) {
        // What the server got covers the start of the replacement; the rest waits here.
        s->pending.erase(s->pending.end() - static_cast<std::ptrdiff_t>(fromPending), s->pending.end());
        if (replacementCount > fromServer)
            s->pending.insert(s->pending.end(), replacement + fromServer, replacement + replacementCount);
        SpeechSoundServer::Push(s);
    }
    server.Unlock();
    return ok;
}

bool SpeechSoundServerOutput::Failed()
{
    if (!m_stream)
        return true;
    SpeechSoundServer& server = SpeechSoundServer::Get();
    server.Lock();
    SpeechServerStream* s = m_stream;
    if (!s->broken && s->timingAsked && Clock::now() - s->askedAt > kStallLimit) {
        // Audio is queued and the server has not answered for two seconds.
        s->broken = true;
        server.Trace("the sound server stopped answering", "no reply for two seconds");
        server.Forget(s);
    }
    const bool failed = s->broken;
    server.Unlock();
    return failed;
}
