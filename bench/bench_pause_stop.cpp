// Benchmark of the sound path through the real sound server: how quickly speech falls
// silent on StopSpeech, where PauseSpeechAt(1: end of word) holds, how closely word
// routines follow the server's playing position, and how soon SpeakText hands the
// first sample to the server. Each figure is printed beside a floor measured in the
// same run and beside the figures of the earlier output (libpulse's blocking simple
// API with one stream per text), measured on this machine before it was replaced:
//   - stop: from the call until the server has dropped the queued audio, as the
//     service's reaction (StopSpeech until the output's flush request is sent) plus
//     the server's own round trip for a flush, measured on a bare asynchronous stream;
//   - pause: where the held audio ends, against the next word start after the sample
//     playing at the call (the earliest a pause at a word end can be heard), and how
//     many words past that one speech went on;
//   - word routines: how far past the word's first sample the server's playing
//     position is when the routine runs (the position as the output reads it from the
//     stream's timing info);
//   - first sample: SpeakText of 20 characters until the output gets its first sample.
// BENCH_ROUNDS sets the number of rounds (15).
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechSynthesis.h"
#include "tests/support/InstantOutput.h"
#include "tests/support/ProbedOutput.h"

namespace {

typedef std::chrono::steady_clock Clock;
const int kRate = 22050;

// The earlier output's figures (pa_simple, a stream per text), measured by this same
// program on this machine, 15 rounds. They vary between runs: two other runs gave a
// stop at the sink of 9.0 ms median and a first sample of 5.7 ms median.
const double kBeforeStopMedianMs = 13.3, kBeforeStopP90Ms = 20.8, kBeforeStopMaxMs = 21.4;
const int kBeforePauseExact = 9, kBeforePauseRounds = 15;
const double kBeforePauseExcessP90Ms = 341.8;
const double kBeforeFirstSampleMs = 10.5, kBeforeFirstSampleP90Ms = 16.5;
const double kBeforeWordLagMedianMs = 11.9, kBeforeWordLagP90Ms = 17.5, kBeforeWordLagMaxMs = 20.0;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds patience)
{
    const Clock::time_point end = Clock::now() + patience;
    while (!pred() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return pred();
}

std::atomic<bool> g_done{false};
std::mutex g_wordsLock;
std::vector<int64_t> g_wordStarts;
std::shared_ptr<OutputProbe> g_probe; // while set, word routines note their lag behind it
std::vector<double> g_wordLagMs;

void OnDone(SpeechChannel, long)
{
    g_done = true;
}

void OnWord(SpeechChannel, long, unsigned long, unsigned short)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> hold(g_wordsLock);
    const int64_t sample = SpeechChannelImpl::CurrentWordSample();
    g_wordStarts.push_back(sample);
    if (g_probe)
        g_wordLagMs.push_back((g_probe->HeardAt(now) - static_cast<double>(sample)) * 1000.0 / kRate);
}

std::shared_ptr<OutputProbe> UseProbe()
{
    return ProbedOutput::Install();
}

// Speaks `text` to a probed sound server output until `afterSamples` have been heard,
// then waits a little more, so that what follows lands anywhere within a word.
std::shared_ptr<OutputProbe> SpeakUntilHeard(SpeechChannel chan, const std::string& text, int64_t afterSamples)
{
    std::shared_ptr<OutputProbe> probe = UseProbe();
    SpeakText(chan, text.data(), text.size());
    if (!WaitFor([&] { return probe->HeardAt(Clock::now()) >= afterSamples; }, std::chrono::milliseconds(20000)))
        return nullptr;
    std::this_thread::sleep_for(std::chrono::microseconds(afterSamples % 20000));
    return probe;
}

struct PauseFigures {
    std::vector<double> heardOutMs, idealMs, wordsPast;
};

// One pause: speak, PauseSpeechAt the end of the word, and see where the held audio
// ends. The word starts of this very run are read afterwards (continuing until the
// word after the hold has begun), so that the next word start is exact.
bool PauseRound(SpeechChannel chan, const std::string& text, PauseFigures& f)
{
    {
        std::lock_guard<std::mutex> hold(g_wordsLock);
        g_wordStarts.clear();
    }
    static std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> when(kRate / 4, kRate * 2);
    std::shared_ptr<OutputProbe> probe = SpeakUntilHeard(chan, text, when(random));
    if (!probe)
        return false;
    const double heard0 = probe->HeardAt(Clock::now());
    PauseSpeechAt(chan, 1); // at the end of a word, as the window pauses
    // Held once nothing more is written for a while.
    int64_t last = -1;
    Clock::time_point still = Clock::now();
    while (Clock::now() - still < std::chrono::milliseconds(400)) {
        const int64_t w = probe->Written();
        if (w != last) {
            last = w;
            still = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ContinueSpeech(chan);
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> hold(g_wordsLock);
            return !g_wordStarts.empty() && g_wordStarts.back() >= last;
        },
        std::chrono::milliseconds(3000));
    StopSpeech(chan);
    std::vector<int64_t> starts;
    {
        std::lock_guard<std::mutex> hold(g_wordsLock);
        starts = g_wordStarts;
    }
    const auto next = std::upper_bound(starts.begin(), starts.end(), static_cast<int64_t>(heard0));
    if (next == starts.end())
        return false;
    const int64_t ideal = *next;
    f.heardOutMs.push_back((last - heard0) * 1000.0 / kRate);
    f.idealMs.push_back((ideal - heard0) * 1000.0 / kRate);
    f.wordsPast.push_back(static_cast<double>(
        std::count_if(starts.begin(), starts.end(), [&](int64_t s) { return s > ideal && s <= last; })));
    return true;
}

// One stop: speak, StopSpeech, and time until the call returns and until the output's
// flush request has gone to the server.
bool StopRound(SpeechChannel chan, const std::string& text, int64_t afterSamples, std::vector<double>& returnMs,
               std::vector<double>& flushedMs)
{
    std::shared_ptr<OutputProbe> probe = SpeakUntilHeard(chan, text, afterSamples);
    if (!probe)
        return false;
    const Clock::time_point t0 = Clock::now();
    StopSpeech(chan);
    returnMs.push_back(Ms(Clock::now() - t0));
    if (!WaitFor(
            [&] {
                std::lock_guard<std::mutex> hold(probe->lock);
                return probe->flushed;
            },
            std::chrono::milliseconds(5000)))
        return false;
    std::lock_guard<std::mutex> hold(probe->lock);
    flushedMs.push_back(Ms(probe->flushDone - t0));
    return true;
}

// The floor: a bare asynchronous stream of its own, kept playing, flushed; the time
// until the server confirms that it dropped the queue.
std::vector<double> BareFlushRoundTrips(int rounds)
{
    std::vector<double> times;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop || pa_threaded_mainloop_start(loop) < 0)
        return times;
    pa_threaded_mainloop_lock(loop);
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "bench");
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    pa_threaded_mainloop_unlock(loop);
    auto locked = [&](const std::function<bool()>& f) {
        pa_threaded_mainloop_lock(loop);
        const bool r = f();
        pa_threaded_mainloop_unlock(loop);
        return r;
    };
    pa_stream* stream = nullptr;
    if (WaitFor([&] { return locked([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; }); },
                std::chrono::milliseconds(3000))) {
        locked([&] {
            pa_sample_spec format{PA_SAMPLE_S16NE, kRate, 1};
            pa_buffer_attr attr{static_cast<uint32_t>(-1), static_cast<uint32_t>(pa_usec_to_bytes(40000, &format)),
                                static_cast<uint32_t>(pa_usec_to_bytes(10000, &format)),
                                static_cast<uint32_t>(pa_usec_to_bytes(10000, &format)), static_cast<uint32_t>(-1)};
            stream = pa_stream_new(context, "bench floor", &format, nullptr);
            pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
            return true;
        });
    }
    if (stream &&
        WaitFor([&] { return locked([&] { return pa_stream_get_state(stream) == PA_STREAM_READY; }); },
                std::chrono::milliseconds(3000))) {
        std::vector<int16_t> zeros(kRate, 0);
        for (int i = 0; i < rounds; ++i) {
            // Keep the stream fed for a while, then flush.
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(200 + 13 * i);
            while (Clock::now() < until) {
                locked([&] {
                    const size_t room = pa_stream_writable_size(stream);
                    if (room > 0 && room != static_cast<size_t>(-1))
                        pa_stream_write(stream, zeros.data(), std::min(room, zeros.size() * 2), nullptr, 0,
                                        PA_SEEK_RELATIVE);
                    return true;
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            static std::atomic<bool> confirmed;
            confirmed = false;
            const Clock::time_point t0 = Clock::now();
            locked([&] {
                pa_operation* op = pa_stream_flush(
                    stream, [](pa_stream*, int, void*) { confirmed = true; }, nullptr);
                if (op)
                    pa_operation_unref(op);
                return true;
            });
            if (WaitFor([] { return confirmed.load(); }, std::chrono::milliseconds(2000)))
                times.push_back(Ms(Clock::now() - t0));
        }
    }
    locked([&] {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        pa_context_disconnect(context);
        pa_context_unref(context);
        return true;
    });
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    return times;
}

void PrintSpread(const char* label, const std::vector<double>& v)
{
    std::printf("  %-40s median %6.1f ms, p90 %6.1f ms, max %6.1f ms\n", label, Percentile(v, 0.5), Percentile(v, 0.9),
                Max(v));
}

} // namespace

int main()
{
    SpeechChannel chan = nullptr;
    if (NewSpeechChannel(nullptr, &chan) != noErr) {
        std::printf("no speech channel\n");
        return 1;
    }
    SpeechDoneUPP doneUpp = NewSpeechDoneUPP(OnDone);
    SpeechWordUPP wordUpp = NewSpeechWordUPP(OnWord);
    SetSpeechInfo(chan, soSpeechDoneCallBack, doneUpp);
    SetSpeechInfo(chan, soWordCallBack, wordUpp);

    const std::string text = "The quick brown fox jumps over the lazy dog, and runs away into the woods. "
                             "A second sentence follows the first one, so that there is enough to speak.";
    if (!SpeechNewSoundServerOutput()->Open(kRate)) {
        std::printf("no sound server: nothing to measure\n");
        return 1;
    }

    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> when(kRate / 4, kRate * 2);
    const int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 15;

    // First sample: SpeakText of 20 characters until the output's first Write.
    const std::string shortText = "Twenty characters ok";
    std::vector<double> firstMs;
    for (int i = 0; i < rounds + 1; ++i) {
        std::shared_ptr<OutputProbe> probe = UseProbe();
        g_done = false;
        const Clock::time_point t0 = Clock::now();
        SpeakText(chan, shortText.data(), shortText.size());
        if (WaitFor(
                [&] {
                    std::lock_guard<std::mutex> hold(probe->lock);
                    return probe->gotFirst;
                },
                std::chrono::milliseconds(5000)) &&
            i > 0) {
            std::lock_guard<std::mutex> hold(probe->lock);
            firstMs.push_back(Ms(probe->firstWrite - t0));
        }
        WaitFor([] { return g_done.load(); }, std::chrono::milliseconds(10000));
    }
    std::printf("First sample (SpeakText of %zu characters -> first sample to the sound server output), %zu rounds:\n",
                shortText.size(), firstMs.size());
    std::printf(
        "  median %.3f ms, p90 %.3f ms, max %.3f ms; before: median %.1f ms, p90 %.1f ms (a stream opened per text)\n",
        Percentile(firstMs, 0.5), Percentile(firstMs, 0.9), Max(firstMs), kBeforeFirstSampleMs,
        kBeforeFirstSampleP90Ms);

    // Word routines against the playing position, over whole texts.
    {
        std::lock_guard<std::mutex> hold(g_wordsLock);
        g_wordLagMs.clear();
    }
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<OutputProbe> probe = UseProbe();
        {
            std::lock_guard<std::mutex> hold(g_wordsLock);
            g_probe = probe;
        }
        g_done = false;
        SpeakText(chan, text.data(), text.size());
        WaitFor([] { return g_done.load(); }, std::chrono::milliseconds(30000));
        std::lock_guard<std::mutex> hold(g_wordsLock);
        g_probe.reset();
    }
    std::vector<double> lag;
    {
        std::lock_guard<std::mutex> hold(g_wordsLock);
        lag = g_wordLagMs;
    }
    std::printf("Word routine after the word's first sample reached the playing position, %zu words:\n", lag.size());
    PrintSpread("lag:", lag);
    std::printf("  %-40s median %6.1f ms, p90 %6.1f ms, max %6.1f ms\n", "before:", kBeforeWordLagMedianMs,
                kBeforeWordLagP90Ms, kBeforeWordLagMaxMs);

    PauseFigures pause;
    for (int i = 0; i < rounds; ++i)
        if (!PauseRound(chan, text, pause))
            std::fprintf(stderr, "pause round %d failed\n", i);
    std::vector<double> excess;
    for (size_t i = 0; i < pause.heardOutMs.size(); ++i)
        excess.push_back(pause.heardOutMs[i] - pause.idealMs[i]);
    const size_t exact = static_cast<size_t>(std::count(pause.wordsPast.begin(), pause.wordsPast.end(), 0.0));
    std::printf("Pause at the end of a word (PauseSpeechAt -> end of the held audio), sound server, %zu rounds:\n",
                pause.heardOutMs.size());
    PrintSpread("held audio ends after:", pause.heardOutMs);
    PrintSpread("floor: next word start after:", pause.idealMs);
    PrintSpread("held audio past that word start:", excess);
    std::printf("  %-40s %.2fx; held at that next word in %zu of %zu rounds (before: %d of %d, p90 past it %.1f ms)\n",
                "ratio of the medians:", Percentile(pause.heardOutMs, 0.5) / Percentile(pause.idealMs, 0.5), exact,
                pause.wordsPast.size(), kBeforePauseExact, kBeforePauseRounds, kBeforePauseExcessP90Ms);

    std::vector<double> returnMs, flushedMs;
    for (int i = 0; i < rounds; ++i)
        if (!StopRound(chan, text, when(random), returnMs, flushedMs))
            std::fprintf(stderr, "stop round %d failed\n", i);
    const std::vector<double> floor = BareFlushRoundTrips(rounds);
    std::vector<double> atSink;
    for (double ms : flushedMs)
        atSink.push_back(ms + Percentile(floor, 0.5));
    std::printf("Stop (StopSpeech -> server drops the queued audio), sound server, %zu rounds:\n", flushedMs.size());
    PrintSpread("StopSpeech returns after:", returnMs);
    PrintSpread("flush request sent after:", flushedMs);
    PrintSpread("floor: bare stream flush round trip:", floor);
    PrintSpread("stop at the sink (sent + floor median):", atSink);
    std::printf("  %-40s %.2fx; before: median %.1f ms, p90 %.1f ms, max %.1f ms (write under way + blocking flush)\n",
                "ratio to the floor (medians):", Percentile(atSink, 0.5) / std::max(Percentile(floor, 0.5), 1e-3),
                kBeforeStopMedianMs, kBeforeStopP90Ms, kBeforeStopMaxMs);

    SpeechSetAudioOutputFactory(nullptr);
    DisposeSpeechChannel(chan);
    DisposeSpeechDoneUPP(doneUpp);
    DisposeSpeechWordUPP(wordUpp);
    return 0;
}
