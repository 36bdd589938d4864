// SpeechSoundServer: the process's one connection to the desktop's sound server, which
// every SpeechSoundServerOutput plays through (see SpeechSoundServerOutput.h for what
// an output does with it).
//
// A threaded main loop and one context, started at the first use and kept for the life
// of the process, and playback streams kept between texts: one per sample rate, and one
// more for each output that finds every stream of its rate taken. One unused stream per
// rate is kept ready; a failed context is replaced at the next Connect.
//
// All state of the connection and its streams is guarded by the threaded main loop's
// lock (Lock/Unlock); the members marked "under the lock" expect it held. The main
// loop's thread holds it only while it runs a callback, and no callback here waits for
// anything, so taking it never waits on the server.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSOUNDSERVER_H
#define NARRIX_SPEECH_SERVICE_SPEECHSOUNDSERVER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;

// One playback stream and what this process queued for it.
struct SpeechServerStream {
    typedef std::chrono::steady_clock Clock;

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

class SpeechSoundServer {
public:
    // The connection, made at the first call and never destroyed. Started() is false
    // where the client library cannot be opened or its main loop does not start.
    static SpeechSoundServer& Get();

    void Lock();
    void Unlock();
    bool Started() const { return m_loop != nullptr; }

    // Under the lock: starts a new context if there is none or it has failed, and the
    // stream for `rate` once the context is ready.
    void Connect(int rate);
    bool HasContext() const { return m_context != nullptr; }
    // Under the lock: a ready, unused stream for `rate`, or null for now.
    SpeechServerStream* Ready(int rate);
    // Under the lock: where every stream for `rate` is taken by an output (another
    // channel's, or one whose text has just ended and that has not let go yet), opens
    // one more, so that a new output does not wait for the others.
    void MoreIfAllTaken(int rate);
    // Under the lock: whether waiting longer may give a stream.
    bool Hopeless();
    // Under the lock: a stream given back by its output. One unused stream for a rate
    // is kept ready; another is let go.
    void Release(SpeechServerStream* s);
    // Under the lock: a stream that will not be used again.
    void Forget(SpeechServerStream* s);
    // Prints `what` with the server's error once for each different message.
    void Trace(const std::string& what, const std::string& error);

    // Under the lock: hands pending samples to the server, as far as it asks for them.
    static void Push(SpeechServerStream* s);
    // Under the lock: asks for fresh timing info unless a request is under way.
    static void AskTiming(SpeechServerStream* s);
    // Under the lock: samples written to the server that its reading position has not
    // reached (up to the sink's playing position with `upToSink`), from the latest
    // timing info carried forward by the clock; -1 when unknown.
    static int64_t QueuedAtServer(SpeechServerStream* s, bool upToSink);
    // Under the lock: drops what is pending here and what the server has not played.
    static void Flush(SpeechServerStream* s);
    // Under the lock: starts playing what is queued even if it is less than the stream
    // waits for before it starts.
    static void Trigger(SpeechServerStream* s);
    // Under the lock: writes `replacement` (`replacementCount` samples, zeros after)
    // over the last `count` samples handed to the server, where the server has not
    // started to read them. False where it cannot.
    static bool Overwrite(SpeechServerStream* s, size_t count, const int16_t* replacement, size_t replacementCount);

private:
    SpeechSoundServer();

    static bool Idle(const SpeechServerStream* s);
    static bool Usable(const SpeechServerStream* s);
    void DropContext();
    static void Destroy(SpeechServerStream* s);
    void OpenStreams();
    void OpenStream(int rate);

    static void OnContextState(pa_context* c, void* userdata);
    static void OnStreamState(pa_stream* st, void* userdata);
    static void OnWritable(pa_stream*, size_t, void* userdata);
    static void OnTiming(pa_stream*, int success, void* userdata);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::set<int> m_wantedRates;
    std::vector<SpeechServerStream*> m_streams;
    std::set<std::string> m_traced;
};

#endif
