// The sound server output and the process's one connection to the server; see
// SpeechSoundServerOutput.h.
//
// All state of the connection and its streams is guarded by the threaded main loop's
// lock. The main loop's thread holds it only while it runs a callback, and no
// callback here waits for anything, so taking it never waits on the server.
#include "speech/service/SpeechSoundServerOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechLibrary.h"

namespace {

typedef std::chrono::steady_clock Clock;

// The functions of the sound server's client library that the output calls.
// clang-format off
#define NARRIX_PULSE_FUNCTIONS(X) \
    X(pa_context_connect) \
    X(pa_context_disconnect) \
    X(pa_context_errno) \
    X(pa_context_get_state) \
    X(pa_context_new) \
    X(pa_context_set_state_callback) \
    X(pa_context_unref) \
    X(pa_operation_cancel) \
    X(pa_operation_unref) \
    X(pa_stream_connect_playback) \
    X(pa_stream_disconnect) \
    X(pa_stream_flush) \
    X(pa_stream_get_context) \
    X(pa_stream_get_state) \
    X(pa_stream_get_timing_info) \
    X(pa_stream_new) \
    X(pa_stream_set_state_callback) \
    X(pa_stream_set_write_callback) \
    X(pa_stream_trigger) \
    X(pa_stream_unref) \
    X(pa_stream_update_timing_info) \
    X(pa_stream_writable_size) \
    X(pa_stream_write) \
    X(pa_strerror) \
    X(pa_threaded_mainloop_free) \
    X(pa_threaded_mainloop_get_api) \
    X(pa_threaded_mainloop_lock) \
    X(pa_threaded_mainloop_new) \
    X(pa_threaded_mainloop_set_name) \
    X(pa_threaded_mainloop_start) \
    X(pa_threaded_mainloop_unlock) \
    X(pa_usec_to_bytes)
// clang-format on

// The client library's functions, from the library opened at the first connection;
// null when it cannot be opened (speech then goes on without sound).
NARRIX_LIBRARY_FUNCTIONS(PulseFunctions, Pulse, "libpulse.so.0", NARRIX_PULSE_FUNCTIONS)

const pa_usec_t kTargetMicros = 40000; // audio kept queued at the server
const pa_usec_t kRefillMicros = 10000; // the server asks for more in steps of this
const pa_usec_t kStartMicros = 5000;   // playback starts once this much is queued
// How long Open waits for a connection or a stream that is not ready yet.
const std::chrono::milliseconds kOpenPatience(1000);
// A server that answers no timing request for this long while audio is queued is
// given up for the rest of the text.
const std::chrono::milliseconds kStallLimit(2000);
// Timing info is asked for this often while audio is queued.
const std::chrono::milliseconds kTimingInterval(10);
// The playing position is carried forward by the clock at most this far past the
// server's latest report: a server that stops answering does not seem to play on.
const std::chrono::milliseconds kExtrapolateLimit(50);
// Samples are taken back only where at least this much lies between the server's
// reading position and them (the request's way to the server).
const pa_usec_t kRewriteMarginMicros = 2000;

} // namespace

// One playback stream and what this process queued for it.
struct SpeechServerStream {
    pa_stream* stream = nullptr;
    int rate = 0;
    bool inUse = false;          // an output plays through it
    bool broken = false;         // failed, or given up
    std::deque<int16_t> pending; // written, not yet handed to the server
    // Where the next samples go: -1 after the write index, else this absolute byte index.
    int64_t seekTo = -1;
    // Samples handed over since the last flush, while the server's write index is not
    // known (libpulse learns it again from the next timing reply).
    int64_t sentSinceFlush = 0;
    bool timingAsked = false;
    pa_operation* timingRequest = nullptr; // under way; cancelled if the stream goes first
    Clock::time_point askedAt;
    Clock::time_point repliedAt;
    bool hadReply = false;
};

namespace {

class SoundServer {
public:
    static SoundServer& Get()
    {
        static SoundServer* const server = new SoundServer; // never destroyed
        return *server;
    }

    void Lock() { Pulse()->pa_threaded_mainloop_lock(m_loop); }
    void Unlock() { Pulse()->pa_threaded_mainloop_unlock(m_loop); }
    bool Started() const { return m_loop != nullptr; }

    // Under the lock: starts a new context if there is none or it has failed, and the
    // stream for `rate` once the context is ready.
    void Connect(int rate)
    {
        if (m_context) {
            const pa_context_state_t st = Pulse()->pa_context_get_state(m_context);
            if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) {
                DropContext();
            }
        }
        if (!m_context) {
            m_context = Pulse()->pa_context_new(Pulse()->pa_threaded_mainloop_get_api(m_loop), "Narrix");
            if (!m_context)
                return;
            Pulse()->pa_context_set_state_callback(m_context, &SoundServer::OnContextState, this);
            if (Pulse()->pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                Trace("no sound server", Pulse()->pa_strerror(Pulse()->pa_context_errno(m_context)));
                DropContext();
                return;
            }
        }
        m_wantedRates.insert(rate);
        // A stream that failed or was given up makes room for a new one.
        for (SpeechServerStream* s : std::vector<SpeechServerStream*>(m_streams))
            if (s->broken)
                Forget(s);
        if (Pulse()->pa_context_get_state(m_context) == PA_CONTEXT_READY)
            OpenStreams();
    }

    bool HasContext() const { return m_context != nullptr; }

    // Under the lock: a ready, unused stream for `rate`, or null for now.
    SpeechServerStream* Ready(int rate)
    {
        for (SpeechServerStream* s : m_streams)
            if (s->rate == rate && Idle(s) && Pulse()->pa_stream_get_state(s->stream) == PA_STREAM_READY)
                return s;
        return nullptr;
    }

    // Under the lock: where every stream for `rate` is taken by an output (another
    // channel's, or one whose text has just ended and that has not let go yet), opens
    // one more, so that a new output does not wait for the others.
    void MoreIfAllTaken(int rate)
    {
        if (!m_context || Pulse()->pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return;
        for (SpeechServerStream* s : m_streams)
            if (s->rate == rate && Idle(s))
                return; // ready, or on its way
        OpenStream(rate);
    }

    // Under the lock: whether waiting longer may give a stream.
    bool Hopeless()
    {
        if (!m_context)
            return true;
        const pa_context_state_t st = Pulse()->pa_context_get_state(m_context);
        return st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
    }

    // Under the lock: a stream given back by its output. One unused stream for a rate
    // is kept ready; another is let go.
    void Release(SpeechServerStream* s)
    {
        s->inUse = false;
        s->pending.clear();
        s->seekTo = -1;
        bool spare = false;
        for (SpeechServerStream* other : m_streams)
            spare = spare || (other != s && other->rate == s->rate && Idle(other));
        if (spare || s->broken || Pulse()->pa_stream_get_state(s->stream) != PA_STREAM_READY) {
            Forget(s);
            return;
        }
        pa_operation* op = Pulse()->pa_stream_flush(s->stream, nullptr, nullptr);
        if (op)
            Pulse()->pa_operation_unref(op);
        s->sentSinceFlush = 0;
    }

    // Under the lock: a stream that will not be used again.
    void Forget(SpeechServerStream* s)
    {
        m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), s), m_streams.end());
        if (s->inUse) {
            s->broken = true; // its output lets go of it later
            return;
        }
        Destroy(s);
    }

    // Prints `what` with the server's error once for each different message.
    void Trace(const std::string& what, const std::string& error)
    {
        const std::string line = "narrix: " + what + " (" + error + "): speech goes on without sound";
        if (m_traced.insert(line).second)
            std::fprintf(stderr, "%s\n", line.c_str());
    }

    // Under the lock: hands pending samples to the server, as far as it asks for them.
    static void Push(SpeechServerStream* s)
    {
        if (s->broken || s->pending.empty() || Pulse()->pa_stream_get_state(s->stream) != PA_STREAM_READY)
            return;
        size_t room = Pulse()->pa_stream_writable_size(s->stream);
        if (room == static_cast<size_t>(-1))
            return;
        size_t n = std::min(room / sizeof(int16_t), s->pending.size());
        if (n == 0)
            return;
        std::vector<int16_t> data(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(n));
        int64_t offset = 0;
        pa_seek_mode_t mode = PA_SEEK_RELATIVE;
        if (s->seekTo >= 0) {
            offset = s->seekTo;
            mode = PA_SEEK_ABSOLUTE;
        }
        if (Pulse()->pa_stream_write(s->stream, data.data(), n * sizeof(int16_t), nullptr, offset, mode) < 0)
            return;
        s->seekTo = -1;
        s->pending.erase(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(n));
        s->sentSinceFlush += static_cast<int64_t>(n);
        AskTiming(s);
    }

    // Under the lock: asks for fresh timing info unless a request is under way.
    static void AskTiming(SpeechServerStream* s)
    {
        const Clock::time_point now = Clock::now();
        if (s->timingAsked || (s->hadReply && now - s->repliedAt < kTimingInterval))
            return;
        pa_operation* op = Pulse()->pa_stream_update_timing_info(s->stream, &SoundServer::OnTiming, s);
        if (!op)
            return;
        s->timingRequest = op;
        s->timingAsked = true;
        s->askedAt = now;
    }

private:
    SoundServer()
    {
        if (!Pulse())
            return;
        m_loop = Pulse()->pa_threaded_mainloop_new();
        if (m_loop) {
            Pulse()->pa_threaded_mainloop_set_name(m_loop, "sound-server");
            if (Pulse()->pa_threaded_mainloop_start(m_loop) < 0) {
                Pulse()->pa_threaded_mainloop_free(m_loop);
                m_loop = nullptr;
            }
        }
    }

    // A stream no output has, that has not failed.
    static bool Idle(const SpeechServerStream* s)
    {
        if (s->inUse || s->broken)
            return false;
        const pa_stream_state_t state = Pulse()->pa_stream_get_state(s->stream);
        return state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED;
    }

    void DropContext()
    {
        for (SpeechServerStream* s : std::vector<SpeechServerStream*>(m_streams))
            Forget(s);
        m_streams.clear();
        Pulse()->pa_context_set_state_callback(m_context, nullptr, nullptr);
        Pulse()->pa_context_disconnect(m_context);
        Pulse()->pa_context_unref(m_context);
        m_context = nullptr;
    }

    static void Destroy(SpeechServerStream* s)
    {
        if (s->timingRequest) {
            // Its reply must not reach a stream record that is gone.
            Pulse()->pa_operation_cancel(s->timingRequest);
            Pulse()->pa_operation_unref(s->timingRequest);
        }
        Pulse()->pa_stream_set_write_callback(s->stream, nullptr, nullptr);
        Pulse()->pa_stream_set_state_callback(s->stream, nullptr, nullptr);
        Pulse()->pa_stream_disconnect(s->stream);
        Pulse()->pa_stream_unref(s->stream);
        delete s;
    }

    // A stream for each rate asked for that has none.
    void OpenStreams()
    {
        for (int rate : m_wantedRates) {
            bool has = false;
            for (SpeechServerStream* s : m_streams)
                has = has || s->rate == rate;
            if (!has)
                OpenStream(rate);
        }
    }

    void OpenStream(int rate)
    {
        {
            pa_sample_spec format;
            format.format = PA_SAMPLE_S16NE;
            format.rate = static_cast<uint32_t>(rate);
            format.channels = 1;
            pa_stream* st = Pulse()->pa_stream_new(m_context, "Speech", &format, nullptr);
            if (!st) {
                Trace("the sound server refused a stream", Pulse()->pa_strerror(Pulse()->pa_context_errno(m_context)));
                return;
            }
            SpeechServerStream* s = new SpeechServerStream;
            s->stream = st;
            s->rate = rate;
            Pulse()->pa_stream_set_write_callback(st, &SoundServer::OnWritable, s);
            Pulse()->pa_stream_set_state_callback(st, &SoundServer::OnStreamState, this);
            pa_buffer_attr attr;
            attr.maxlength = static_cast<uint32_t>(-1);
            attr.tlength = static_cast<uint32_t>(Pulse()->pa_usec_to_bytes(kTargetMicros, &format));
            attr.prebuf = static_cast<uint32_t>(Pulse()->pa_usec_to_bytes(kStartMicros, &format));
            attr.minreq = static_cast<uint32_t>(Pulse()->pa_usec_to_bytes(kRefillMicros, &format));
            attr.fragsize = static_cast<uint32_t>(-1);
            const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
                PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
            if (Pulse()->pa_stream_connect_playback(st, nullptr, &attr, flags, nullptr, nullptr) < 0) {
                Trace("the sound server refused a stream", Pulse()->pa_strerror(Pulse()->pa_context_errno(m_context)));
                Destroy(s);
                return;
            }
            m_streams.push_back(s);
        }
    }

    static void OnContextState(pa_context* c, void* userdata)
    {
        SoundServer* self = static_cast<SoundServer*>(userdata);
        switch (Pulse()->pa_context_get_state(c)) {
        case PA_CONTEXT_READY: self->OpenStreams(); break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->Trace("no sound server", Pulse()->pa_strerror(Pulse()->pa_context_errno(c)));
            for (SpeechServerStream* s : self->m_streams)
                s->broken = true;
            break;
        default: break;
        }
    }

    static void OnStreamState(pa_stream* st, void* userdata)
    {
        SoundServer* self = static_cast<SoundServer*>(userdata);
        const pa_stream_state_t state = Pulse()->pa_stream_get_state(st);
        if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
            return;
        for (SpeechServerStream* s : self->m_streams)
            if (s->stream == st) {
                s->broken = true;
                // A connection that broke is traced once, as such, not for each stream.
                pa_context* c = Pulse()->pa_stream_get_context(st);
                if (state == PA_STREAM_FAILED && Pulse()->pa_context_get_state(c) == PA_CONTEXT_READY)
                    self->Trace("the sound server dropped the speech stream",
                                Pulse()->pa_strerror(Pulse()->pa_context_errno(c)));
            }
    }

    static void OnWritable(pa_stream*, size_t, void* userdata) { Push(static_cast<SpeechServerStream*>(userdata)); }

    static void OnTiming(pa_stream*, int success, void* userdata)
    {
        SpeechServerStream* s = static_cast<SpeechServerStream*>(userdata);
        s->timingAsked = false;
        if (s->timingRequest) {
            Pulse()->pa_operation_unref(s->timingRequest);
            s->timingRequest = nullptr;
        }
        if (success) {
            s->repliedAt = Clock::now();
            s->hadReply = true;
        }
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::set<int> m_wantedRates;
    std::vector<SpeechServerStream*> m_streams;
    std::set<std::string> m_traced;
};

// Under the lock: samples written to the server that its reading position has not
// reached, from the latest timing info carried forward by the clock; -1 when unknown.
int64_t QueuedAtServer(SpeechServerStream* s, bool upToSink)
{
    const pa_timing_info* ti = Pulse()->pa_stream_get_timing_info(s->stream);
    if (!ti || !s->hadReply || ti->write_index_corrupt || ti->read_index_corrupt)
        return -1;
    const double rate = s->rate;
    double read = static_cast<double>(ti->read_index) / sizeof(int16_t);
    if (ti->playing) {
        // The sink's own buffer has been read but not played yet; a sink that has not
        // started, or has run dry, plays nothing more of this stream.
        if (upToSink)
            read -= static_cast<double>(ti->sink_usec) * rate / 1e6;
        Clock::duration since = Clock::now() - s->repliedAt;
        since = std::min<Clock::duration>(since, kExtrapolateLimit);
        read +=
            std::chrono::duration<double>(since).count() * rate + static_cast<double>(ti->transport_usec) * rate / 1e6;
    }
    const double queued = static_cast<double>(ti->write_index) / sizeof(int16_t) - read;
    return queued > 0 ? static_cast<int64_t>(queued + 0.5) : 0;
}

} // namespace

void SpeechSoundServerOutput::Prepare(int sampleRate)
{
    SoundServer& server = SoundServer::Get();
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
    SoundServer& server = SoundServer::Get();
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
    SoundServer& server = SoundServer::Get();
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
    SoundServer& server = SoundServer::Get();
    server.Lock();
    const bool ok = !m_stream->broken;
    if (ok) {
        m_stream->pending.insert(m_stream->pending.end(), samples, samples + count);
        SoundServer::Push(m_stream);
    }
    server.Unlock();
    return ok && !Failed();
}

uint64_t SpeechSoundServerOutput::LatencyMicros()
{
    if (!m_stream)
        return 0;
    SoundServer& server = SoundServer::Get();
    server.Lock();
    int64_t queued = QueuedAtServer(m_stream, true);
    if (queued < 0)
        queued = m_stream->sentSinceFlush; // no reply since the flush: all of it, at most
    queued += static_cast<int64_t>(m_stream->pending.size());
    if (queued > 0)
        SoundServer::AskTiming(m_stream);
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
    SoundServer& server = SoundServer::Get();
    server.Lock();
    if (!m_stream->broken && Pulse()->pa_stream_get_state(m_stream->stream) == PA_STREAM_READY) {
        pa_operation* op = Pulse()->pa_stream_trigger(m_stream->stream, nullptr, nullptr);
        if (op)
            Pulse()->pa_operation_unref(op);
    }
    server.Unlock();
}

void SpeechSoundServerOutput::Flush()
{
    if (!m_stream)
        return;
    SoundServer& server = SoundServer::Get();
    server.Lock();
    m_stream->pending.clear();
    m_stream->seekTo = -1;
    if (!m_stream->broken && Pulse()->pa_stream_get_state(m_stream->stream) == PA_STREAM_READY) {
        pa_operation* op = Pulse()->pa_stream_flush(m_stream->stream, nullptr, nullptr);
        if (op)
            Pulse()->pa_operation_unref(op);
    }
    m_stream->sentSinceFlush = 0;
    server.Unlock();
}

bool SpeechSoundServerOutput::Rewrite(size_t count, const int16_t* replacement, size_t replacementCount)
{
    if (!m_stream || replacementCount > count)
        return false;
    SoundServer& server = SoundServer::Get();
    server.Lock();
    SpeechServerStream* s = m_stream;
    bool ok = false;
    const size_t fromPending = std::min(count, s->pending.size());
    const size_t fromServer = count - fromPending;
    const pa_timing_info* ti = Pulse()->pa_stream_get_timing_info(s->stream);
    if (fromServer == 0) {
        ok = true;
    } else if (!s->broken && s->seekTo < 0 && ti && !ti->write_index_corrupt) {
        // Only what the server has not started to read can be replaced.
        const int64_t unread = QueuedAtServer(s, false);
        const int64_t margin = static_cast<int64_t>(kRewriteMarginMicros * s->rate / 1000000);
        if (unread >= 0 && static_cast<int64_t>(fromServer) + margin <= unread) {
            const int64_t at = ti->write_index - static_cast<int64_t>(fromServer * sizeof(int16_t));
            std::vector<int16_t> data(fromServer, 0);
            std::copy(replacement, replacement + std::min(replacementCount, fromServer), data.begin());
            ok = Pulse()->pa_stream_write(s->stream, data.data(), data.size() * sizeof(int16_t), nullptr, at,
                                          PA_SEEK_ABSOLUTE) == 0;
        }
    }
    if (ok) {
        // What the server got covers the start of the replacement; the rest waits here.
        s->pending.erase(s->pending.end() - static_cast<std::ptrdiff_t>(fromPending), s->pending.end());
        if (replacementCount > fromServer)
            s->pending.insert(s->pending.end(), replacement + fromServer, replacement + replacementCount);
        SoundServer::Push(s);
    }
    server.Unlock();
    return ok;
}

bool SpeechSoundServerOutput::Failed()
{
    if (!m_stream)
        return true;
    SoundServer& server = SoundServer::Get();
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
