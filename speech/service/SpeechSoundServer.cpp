// The process's one connection to the sound server, through libpulse's threaded main
// loop; see SpeechSoundServer.h.
#include "speech/service/SpeechSoundServer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>

#include "speech/service/SpeechLibrary.h"

namespace {

// Keeps one connection to the sound server and a pool of mono 16-bit playback streams on it, each
// with its own sample rate. Connect starts the connection and returns without waiting; once the
// context is ready, OnContextState opens a stream for each wanted rate. Ready finds an idle
// stream, Push moves its pending samples to the server whenever there is room, and Release puts it
// back in the pool or destroys it. The libpulse callbacks run on the loop's thread with the loop's
// lock held, so other threads must hold that lock, through Lock and Unlock, around all use of the
// context and the streams.
typedef SpeechServerStream::Clock Clock;

// The functions of the sound server's client library that the connection calls.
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
// At 48 kHz this is 480 samples, or 960 bytes.
const pa_usec_t kRefillMicros = 10000; // the server asks for more in steps of this
// At 48 kHz this is 240 samples; a shorter sound does not reach it and needs Trigger to be heard.
const pa_usec_t kStartMicros = 5000;   // playback starts once this much is queued
// Timing info is asked for this often while audio is queued.
const std::chrono::milliseconds kTimingInterval(10);
// The playing position is carried forward by the clock at most this far past the
// server's latest report: a server that stops answering does not seem to play on.
const std::chrono::milliseconds kExtrapolateLimit(50);
// Samples are taken back only where at least this much lies between the server's
// reading position and them (the request's way to the server).
const pa_usec_t kRewriteMarginMicros = 2000;

} // namespace

// The object is left alive at exit because the loop's thread may still be running callbacks that
// use it.
SpeechSoundServer& SpeechSoundServer::Get()
{
    static SpeechSoundServer* const server = new SpeechSoundServer; // never destroyed
    return *server;
}

// A loop that cannot be started is freed and m_loop set back to null, so a non-null m_loop means a
// running thread.
SpeechSoundServer::SpeechSoundServer()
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

// Needs the library opened and m_loop set: neither pointer is checked here.
void SpeechSoundServer::Lock()
{
    Pulse()->pa_threaded_mainloop_lock(m_loop);
}

void SpeechSoundServer::Unlock()
{
    Pulse()->pa_threaded_mainloop_unlock(m_loop);
}

// Call it again to recover from a lost connection: a dead context is dropped with its streams and
// a new one made. If the new context cannot even begin to connect, m_context is null afterwards
// and the rate is not recorded.
void SpeechSoundServer::Connect(int rate)
{
    if (m_context) {
        const pa_context_state_t st = Pulse()->pa_context_get_state(m_context);
        // A libpulse context that has failed or terminated cannot be connected again, so it has to
        // be replaced.
        if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) {
            DropContext();
        }
    }
    if (!m_context) {
        m_context = Pulse()->pa_context_new(Pulse()->pa_threaded_mainloop_get_api(m_loop), "Narrix");
        if (!m_context)
            return;
        // Set before connecting, so that no change of state is missed.
        Pulse()->pa_context_set_state_callback(m_context, &SpeechSoundServer::OnContextState, this);
        // With no autospawn, libpulse does not start a server of its own when none is running.
        if (Pulse()->pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            Trace("no sound server", Pulse()->pa_strerror(Pulse()->pa_context_errno(m_context)));
            DropContext();
            return;
        }
    }
    // Recorded before the state is looked at, since OnContextState reads this set when the
    // connection becomes ready later.
    m_wantedRates.insert(rate);
    // A stream that failed or was given up makes room for a new one.
    for (SpeechServerStream* s : std::vector<SpeechServerStream*>(m_streams))
        if (s->broken)
            Forget(s);
    // A context that is already ready will not report it again, so the streams for a new rate are
    // opened here.
    if (Pulse()->pa_context_get_state(m_context) == PA_CONTEXT_READY)
        OpenStreams();
}

// Gives null while the stream is still connecting. The stream is not marked as taken here: until
// inUse is set, another call can return the same one.
SpeechServerStream* SpeechSoundServer::Ready(int rate)
{
    for (SpeechServerStream* s : m_streams)
        if (s->rate == rate && Idle(s) && Pulse()->pa_stream_get_state(s->stream) == PA_STREAM_READY)
            return s;
    return nullptr;
}

// A stream that is still connecting counts as idle, so repeated calls while it comes up do not
// open more of them.
void SpeechSoundServer::MoreIfAllTaken(int rate)
{
    if (!m_context || Pulse()->pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    for (SpeechServerStream* s : m_streams)
        if (s->rate == rate && Idle(s))
            return; // ready, or on its way
    OpenStream(rate);
}

// True also when there is no context at all, as after a connection attempt that failed at once; a
// context still connecting is not hopeless.
bool SpeechSoundServer::Hopeless()
{
    if (!m_context)
        return true;
    const pa_context_state_t st = Pulse()->pa_context_get_state(m_context);
    return st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
}

// Keeps at most one idle stream of this rate from those released. With two in use at 22050, the
// first released finds no idle one, is flushed and stays; the second finds the first and is
// destroyed.
void SpeechSoundServer::Release(SpeechServerStream* s)
{
    // Cleared before Forget, which would otherwise only mark the stream broken and leave it
    // undestroyed.
    s->inUse = false;
    bool spare = false;
    for (SpeechServerStream* other : m_streams)
        spare = spare || (other != s && other->rate == s->rate && Idle(other));
    if (spare || !Usable(s)) {
        Forget(s);
        return;
    }
    Flush(s);
}

// Takes the stream off m_streams at once, so callers looping over that list walk a copy. One in
// use survives as a broken record until Release, which finds it unusable and comes here again to
// destroy it.
void SpeechSoundServer::Forget(SpeechServerStream* s)
{
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), s), m_streams.end());
    if (s->inUse) {
        s->broken = true; // its output lets go of it later
        return;
    }
    Destroy(s);
}

void SpeechSoundServer::Trace(const std::string& what, const std::string& error)
{
    const std::string line = "narrix: " + what + " (" + error + "): speech goes on without sound";
    // The set holds the lines already printed, so repeated connection attempts with the same error
    // print it once.
    if (m_traced.insert(line).second)
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Sends as much as fits and leaves the rest pending. With room for 3840 bytes, 1920 samples could
// go; if only 500 are pending, 500 go.
void SpeechSoundServer::Push(SpeechServerStream* s)
{
    if (s->pending.empty() || !Usable(s))
        return;
    size_t room = Pulse()->pa_stream_writable_size(s->stream);
    // The library reports an error as the largest size_t, which must not be taken for room.
    if (room == static_cast<size_t>(-1))
        return;
    size_t n = std::min(room / sizeof(int16_t), s->pending.size());
    if (n == 0)
        return;
    std::vector<int16_t> data(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(n));
    int64_t offset = 0;
    pa_seek_mode_t mode = PA_SEEK_RELATIVE;
    // A waiting seek places this block at an absolute byte position; later blocks simply follow
    // it.
    if (s->seekTo >= 0) {
        offset = s->seekTo;
        mode = PA_SEEK_ABSOLUTE;
    }
    // With no free callback libpulse copies the data, so the local vector may go. On failure the
    // samples and the seek are both kept for the next try.
    if (Pulse()->pa_stream_write(s->stream, data.data(), n * sizeof(int16_t), nullptr, offset, mode) < 0)
        return;
    s->seekTo = -1;
    s->pending.erase(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(n));
    s->sentSinceFlush += static_cast<int64_t>(n);
    AskTiming(s);
}

// At most one request is under way, and a new one waits until 10 ms after the last successful
// reply.
void SpeechSoundServer::AskTiming(SpeechServerStream* s)
{
    const Clock::time_point now = Clock::now();
    if (s->timingAsked || (s->hadReply && now - s->repliedAt < kTimingInterval))
        return;
    pa_operation* op = Pulse()->pa_stream_update_timing_info(s->stream, &SpeechSoundServer::OnTiming, s);
    if (!op)
        return;
    // The reference is kept so that Destroy can cancel the request.
    s->timingRequest = op;
    s->timingAsked = true;
    s->askedAt = now;
}

// Estimates the samples written but not yet read by the server or, with upToSink, not yet played;
// -1 when unknown. At 48 kHz with 9600 bytes written, 3840 read, 20 ms in the sink, a reply 10 ms
// old and 1 ms of transport: read is 1920 + 480 + 48 = 2448, leaving 2352 of 4800. With upToSink
// the sink's 960 samples count as queued too, giving 3312.
int64_t SpeechSoundServer::QueuedAtServer(SpeechServerStream* s, bool upToSink)
{
    const pa_timing_info* ti = Pulse()->pa_stream_get_timing_info(s->stream);
    if (!ti || !s->hadReply || ti->write_index_corrupt || ti->read_index_corrupt)
        return -1;
    const double rate = s->rate;
    // The server's indexes are in bytes; one mono sample is two.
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
    // The position carried forward can pass the write index, which means nothing is queued.
    return queued > 0 ? static_cast<int64_t>(queued + 0.5) : 0;
}

// Pending samples and the seek are dropped even when the stream is unusable; only the server's
// part needs a connected stream.
void SpeechSoundServer::Flush(SpeechServerStream* s)
{
    s->pending.clear();
    s->seekTo = -1;
    if (Usable(s)) {
        pa_operation* op = Pulse()->pa_stream_flush(s->stream, nullptr, nullptr);
        if (op)
            Pulse()->pa_operation_unref(op);
    }
    s->sentSinceFlush = 0;
}

// Starts playback although less than the starting amount is queued.
void SpeechSoundServer::Trigger(SpeechServerStream* s)
{
    if (!Usable(s))
        return;
    pa_operation* op = Pulse()->pa_stream_trigger(s->stream, nullptr, nullptr);
    if (op)
        Pulse()->pa_operation_unref(op);
}

// Replaces the last `count` samples sent, keeping their number: a longer replacement is cut, a
// shorter one filled with silence. For count 480 and 100 new samples, 960 bytes are rewritten, 380
// samples of them zero. The write ends where the old one did, so later samples still follow on.
bool SpeechSoundServer::Overwrite(SpeechServerStream* s, size_t count, const int16_t* replacement,
                                  size_t replacementCount)
{
    const pa_timing_info* ti = Pulse()->pa_stream_get_timing_info(s->stream);
    // With a seek waiting, the next samples will not go to the current write index, so counting
    // back from it would be wrong.
    if (s->broken || s->seekTo >= 0 || !ti || ti->write_index_corrupt)
        return false;
    // Only what the server has not started to read can be replaced.
    const int64_t unread = QueuedAtServer(s, false);
    // At 48 kHz the margin is 96 samples, so taking back 480 needs at least 576 unread.
    const int64_t margin = static_cast<int64_t>(kRewriteMarginMicros * s->rate / 1000000);
    if (unread < 0 || static_cast<int64_t>(count) + margin > unread)
        return false;
    const int64_t at = ti->write_index - static_cast<int64_t>(count * sizeof(int16_t));
    std::vector<int16_t> data(count, 0);
    std::copy(replacement, replacement + std::min(replacementCount, count), data.begin());
    return Pulse()->pa_stream_write(s->stream, data.data(), data.size() * sizeof(int16_t), nullptr, at,
                                    PA_SEEK_ABSOLUTE) == 0;
}

// A stream no output has, that has not failed.
bool SpeechSoundServer::Idle(const SpeechServerStream* s)
{
    // Streams still connecting pass this test, unlike Usable, which wants them ready.
    if (s->inUse || s->broken)
        return false;
    const pa_stream_state_t state = Pulse()->pa_stream_get_state(s->stream);
    return state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED;
}

// A stream that has not failed and is connected.
bool SpeechSoundServer::Usable(const SpeechServerStream* s)
{
    return !s->broken && Pulse()->pa_stream_get_state(s->stream) == PA_STREAM_READY;
}

// The streams go before the context they belong to; those in use stay as broken records until
// released.
void SpeechSoundServer::DropContext()
{
    for (SpeechServerStream* s : std::vector<SpeechServerStream*>(m_streams))
        Forget(s);
    m_streams.clear();
    // Disconnecting reports the terminated state, which would otherwise reach OnContextState and
    // be traced as a lost server.
    Pulse()->pa_context_set_state_callback(m_context, nullptr, nullptr);
    Pulse()->pa_context_disconnect(m_context);
    Pulse()->pa_context_unref(m_context);
    m_context = nullptr;
}

void SpeechSoundServer::Destroy(SpeechServerStream* s)
{
    if (s->timingRequest) {
        // Its reply must not reach a stream record that is gone.
        Pulse()->pa_operation_cancel(s->timingRequest);
        Pulse()->pa_operation_unref(s->timingRequest);
    }
    // Both callbacks are removed before the disconnect, so that none runs with the record about to
    // be deleted.
    Pulse()->pa_stream_set_write_callback(s->stream, nullptr, nullptr);
    Pulse()->pa_stream_set_state_callback(s->stream, nullptr, nullptr);
    Pulse()->pa_stream_disconnect(s->stream);
    Pulse()->pa_stream_unref(s->stream);
    delete s;
}

// A stream for each rate asked for that has none.
void SpeechSoundServer::OpenStreams()
{
    // A stream in use counts here too: this gives each rate its first stream, and MoreIfAllTaken
    // adds further ones.
    for (int rate : m_wantedRates) {
        bool has = false;
        for (SpeechServerStream* s : m_streams)
            has = has || s->rate == rate;
        if (!has)
            OpenStream(rate);
    }
}

// The new stream is listed as soon as the connect request is accepted, but takes samples only once
// its state is ready.
void SpeechSoundServer::OpenStream(int rate)
{
    pa_sample_spec format;
    format.format = PA_SAMPLE_S16NE;
    format.rate = static_cast<uint32_t>(rate);
    // One channel is what lets the rest of the code turn bytes into samples by halving them.
    format.channels = 1;
    pa_stream* st = Pulse()->pa_stream_new(m_context, "Speech", &format, nullptr);
    if (!st) {
        Trace("the sound server refused a stream", Pulse()->pa_strerror(Pulse()->pa_context_errno(m_context)));
        return;
    }
    SpeechServerStream* s = new SpeechServerStream;
    s->stream = st;
    s->rate = rate;
    // The write callback gets the stream's record, the state callback the server object, which
    // looks the record up by its pa_stream.
    Pulse()->pa_stream_set_write_callback(st, &SpeechSoundServer::OnWritable, s);
    Pulse()->pa_stream_set_state_callback(st, &SpeechSoundServer::OnStreamState, this);
    pa_buffer_attr attr;
    // Leaves the limit to the server.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(Pulse()->pa_usec_to_bytes(kTargetMicros, &format));
    attr.prebuf = static_cast<uint32_t>(Pulse()->pa_usec_to_bytes(kStartMicros, &format));
    attr.minreq = static_cast<uint32_t>(Pulse()->pa_usec_to_bytes(kRefillMicros, &format));
    attr.fragsize = static_cast<uint32_t>(-1);
    // With latency adjustment the server aims the 40 ms at the whole delay, the sink's buffer
    // included, rather than at the stream's own queue alone.
    const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (Pulse()->pa_stream_connect_playback(st, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        Trace("the sound server refused a stream", Pulse()->pa_strerror(Pulse()->pa_context_errno(m_context)));
        // Destroyed directly, since it is not in m_streams yet and no output has it.
        Destroy(s);
        return;
    }
    m_streams.push_back(s);
}

void SpeechSoundServer::OnContextState(pa_context* c, void* userdata)
{
    SpeechSoundServer* self = static_cast<SpeechSoundServer*>(userdata);
    switch (Pulse()->pa_context_get_state(c)) {
    case PA_CONTEXT_READY: self->OpenStreams(); break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->Trace("no sound server", Pulse()->pa_strerror(Pulse()->pa_context_errno(c)));
        // Only marked here, as outputs may still hold them; the next Connect drops the context and
        // removes them.
        for (SpeechServerStream* s : self->m_streams)
            s->broken = true;
        break;
    default: break;
    }
}

// A stream already taken off the list by Forget is not found here, and needs nothing more as it is
// marked broken.
void SpeechSoundServer::OnStreamState(pa_stream* st, void* userdata)
{
    SpeechSoundServer* self = static_cast<SpeechSoundServer*>(userdata);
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

// Runs when the server asks for more; with nothing pending it sends nothing.
void SpeechSoundServer::OnWritable(pa_stream*, size_t, void* userdata)
{
    Push(static_cast<SpeechServerStream*>(userdata));
}

// A failed reply also clears timingAsked, so that timing can be asked for again, but leaves the
// time of the last good report as it was.
void SpeechSoundServer::OnTiming(pa_stream*, int success, void* userdata)
{
    SpeechServerStream* s = static_cast<SpeechServerStream*>(userdata);
    s->timingAsked = false;
    if (s->timingRequest) {
        Pulse()->pa_operation_unref(s->timingRequest);
        // Cleared so that Destroy does not cancel and release a finished request a second time.
        s->timingRequest = nullptr;
    }
    if (success) {
        s->repliedAt = Clock::now();
        s->hadReply = true;
    }
}
