// Benchmark of how quickly speech falls silent on PauseSpeechAt(1: end of word) and on
// StopSpeech, with the real sound server output, printed beside baselines measured
// in the same run:
//   - pause: from the call until the last held sample has been heard, against the
//     time until the next word start after the sample being heard at the call (the
//     earliest a pause at a word end could be heard), and how many words past that
//     one speech went on;
//   - stop: from the call until the output has been flushed, against a bare sound
//     server stream kept full the same way, whose write under way has to end
//     before it is flushed.
// What is "heard" is read as the service reads it: samples written minus the
// output's reported latency, moving on in real time between two readings. Each
// round opens a new stream, and the test daemon's null sink takes a second or two
// to start playing one: the rounds take a while.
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

namespace {

typedef std::chrono::steady_clock Clock;
const int kRate = 22050;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds patience)
{
    const Clock::time_point end = Clock::now() + patience;
    while (!pred() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return pred();
}

// What the output was told and when: samples written, the latest latency reading, when
// the queue runs dry after the last write, and the end of the flush.
struct Probe {
    std::mutex lock;
    int64_t written = 0;
    Clock::time_point readAt;      // the latest latency reading...
    int64_t readWritten = 0;       // ...the samples written then...
    uint64_t readMicros = 0;       // ...and the latency it gave
    bool readSinceWrite = false;
    Clock::time_point drainsAt;    // when the first reading after the last write says
                                   // the queue runs dry
    bool flushed = false;
    Clock::time_point flushDone;

    // The sample heard at `t`, from the latest reading (never past what was written).
    double HeardAt(Clock::time_point t)
    {
        std::lock_guard<std::mutex> hold(lock);
        const double heard = readWritten - readMicros * 1e-6 * kRate + std::chrono::duration<double>(t - readAt).count() * kRate;
        return std::min<double>(heard, static_cast<double>(written));
    }
    int64_t Written()
    {
        std::lock_guard<std::mutex> hold(lock);
        return written;
    }
};

// The sound server output, noting everything in a Probe.
class ProbedOutput : public SpeechAudioOutput {
public:
    explicit ProbedOutput(std::shared_ptr<Probe> p) : m_p(std::move(p)), m_out(SpeechNewSoundServerOutput()) {}
    bool Open(int sampleRate) override { return m_out->Open(sampleRate); }
    bool Write(const int16_t* samples, size_t count) override
    {
        const bool ok = m_out->Write(samples, count);
        std::lock_guard<std::mutex> hold(m_p->lock);
        m_p->written += static_cast<int64_t>(count);
        m_p->readSinceWrite = false;
        return ok;
    }
    uint64_t LatencyMicros() override
    {
        const uint64_t micros = m_out->LatencyMicros();
        std::lock_guard<std::mutex> hold(m_p->lock);
        m_p->readAt = Clock::now();
        m_p->readWritten = m_p->written;
        m_p->readMicros = micros;
        if (!m_p->readSinceWrite) {
            m_p->readSinceWrite = true;
            m_p->drainsAt = m_p->readAt + std::chrono::microseconds(micros);
        }
        return micros;
    }
    void Drain() override { m_out->Drain(); }
    void Flush() override
    {
        m_out->Flush();
        std::lock_guard<std::mutex> hold(m_p->lock);
        m_p->flushed = true;
        m_p->flushDone = Clock::now();
    }

private:
    std::shared_ptr<Probe> m_p;
    std::unique_ptr<SpeechAudioOutput> m_out;
};

std::atomic<bool> g_done{false};
std::mutex g_wordsLock;
std::vector<int64_t> g_wordStarts;

void OnDone(SpeechChannel, long)
{
    g_done = true;
}

void OnWord(SpeechChannel, long, unsigned long, unsigned short)
{
    std::lock_guard<std::mutex> hold(g_wordsLock);
    g_wordStarts.push_back(SpeechChannelImpl::CurrentWordSample());
}

std::shared_ptr<Probe> UseProbe()
{
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    SpeechSetAudioOutputFactory([probe] { return std::unique_ptr<SpeechAudioOutput>(new ProbedOutput(probe)); });
    return probe;
}

// The sample index of every word start of `text`, spoken to an output that takes
// everything at once (synthesis does not depend on the pace of playback).
std::vector<int64_t> WordStarts(SpeechChannel chan, const std::string& text)
{
    SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new InstantOutput); });
    {
        std::lock_guard<std::mutex> hold(g_wordsLock);
        g_wordStarts.clear();
    }
    g_done = false;
    SpeakText(chan, text.data(), text.size());
    WaitFor([] { return g_done.load(); }, std::chrono::milliseconds(60000));
    std::lock_guard<std::mutex> hold(g_wordsLock);
    return g_wordStarts;
}

// Speaks `text` to a probed sound server output until `afterSamples` have been written,
// then waits a little more, so that what follows lands anywhere between two writes.
std::shared_ptr<Probe> SpeakUntilWritten(SpeechChannel chan, const std::string& text, int64_t afterSamples)
{
    std::shared_ptr<Probe> probe = UseProbe();
    SpeakText(chan, text.data(), text.size());
    if (!WaitFor([&] { return probe->Written() >= afterSamples; }, std::chrono::milliseconds(20000)))
        return nullptr;
    std::this_thread::sleep_for(std::chrono::microseconds(afterSamples % 20000));
    return probe;
}

struct PauseFigures {
    std::vector<double> latencyMs, idealMs, wordsPast;
};

// One pause: speak, wait until `afterSamples` have been written, PauseSpeechAt the end
// of the word, and time until the held audio has been heard.
bool PauseRound(SpeechChannel chan, const std::string& text, const std::vector<int64_t>& starts, int64_t slack,
                int64_t afterSamples, PauseFigures& f)
{
    std::shared_ptr<Probe> probe = SpeakUntilWritten(chan, text, afterSamples);
    if (!probe)
        return false;
    const Clock::time_point t0 = Clock::now();
    const double heard0 = probe->HeardAt(t0);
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
    // The held audio ends where the first reading after the last write says it does.
    Clock::time_point silentAt;
    {
        std::lock_guard<std::mutex> hold(probe->lock);
        if (!probe->readSinceWrite) {
            std::fprintf(stderr, "no latency reading after the last write\n");
            return false;
        }
        silentAt = probe->drainsAt;
    }
    StopSpeech(chan);
    const auto next = std::upper_bound(starts.begin(), starts.end(), static_cast<int64_t>(heard0));
    const int64_t ideal = next == starts.end() ? starts.back() : *next;
    f.latencyMs.push_back(Ms(silentAt - t0));
    f.idealMs.push_back((ideal - heard0) * 1000.0 / kRate);
    f.wordsPast.push_back(static_cast<double>(
        std::count_if(starts.begin(), starts.end(), [&](int64_t s) { return s > ideal + slack && s <= last + slack; })));
    return true;
}

// One stop: speak, wait until `afterSamples` have been written, StopSpeech, and time
// until the call returns and until the output has been flushed.
bool StopRound(SpeechChannel chan, const std::string& text, int64_t afterSamples, std::vector<double>& returnMs,
               std::vector<double>& flushedMs)
{
    std::shared_ptr<Probe> probe = SpeakUntilWritten(chan, text, afterSamples);
    if (!probe)
        return false;
    const Clock::time_point t0 = Clock::now();
    StopSpeech(chan);
    returnMs.push_back(Ms(Clock::now() - t0));
    if (!WaitFor([&] {
            std::lock_guard<std::mutex> hold(probe->lock);
            return probe->flushed;
        }, std::chrono::milliseconds(5000)))
        return false;
    std::lock_guard<std::mutex> hold(probe->lock);
    flushedMs.push_back(Ms(probe->flushDone - t0));
    return true;
}

// Baselines: a bare sound server stream kept full by 10 ms writes on a thread of its
// own, as the service keeps it. Stopping lets the write under way end and flushes
// (what a stop has to wait for at least); the flush alone is timed too.
void BareStop(int rounds, double& stopMs, double& flushMs)
{
    std::vector<double> stops, flushes;
    std::vector<int16_t> chunk(kRate / 100, 0);
    for (int i = 0; i < rounds; ++i) {
        std::unique_ptr<SpeechAudioOutput> out = SpeechNewSoundServerOutput();
        if (!out->Open(kRate))
            break;
        std::atomic<bool> stop{false};
        std::atomic<int64_t> written{0};
        std::thread writer([&] {
            while (!stop) {
                out->Write(chunk.data(), chunk.size());
                written += static_cast<int64_t>(chunk.size());
            }
        });
        // Past the start of playback (the null sink takes its time to start), then a
        // moment anywhere within a write.
        WaitFor([&] { return written >= kRate / 2; }, std::chrono::milliseconds(10000));
        std::this_thread::sleep_for(std::chrono::microseconds(20000 * (i % 10) / 10));
        const Clock::time_point t0 = Clock::now();
        stop = true;
        writer.join();
        const Clock::time_point t1 = Clock::now();
        out->Flush();
        const Clock::time_point t2 = Clock::now();
        stops.push_back(Ms(t2 - t0));
        flushes.push_back(Ms(t2 - t1));
    }
    stopMs = Percentile(stops, 0.5);
    flushMs = Percentile(flushes, 0.5);
}

void PrintSpread(const char* label, const std::vector<double>& v)
{
    std::printf("  %-34s median %6.1f ms, p90 %6.1f ms, max %6.1f ms\n", label, Percentile(v, 0.5),
                Percentile(v, 0.9), v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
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

    const std::string text =
        "The quick brown fox jumps over the lazy dog, and runs away into the woods. "
        "A second sentence follows the first one, so that there is enough to speak.";
    // espeak-ng's timing of the same text moves by a few milliseconds from one run to
    // the next: the second of two runs is the reference, and the spread is printed.
    const std::vector<int64_t> first = WordStarts(chan, text);
    const std::vector<int64_t> starts = WordStarts(chan, text);
    if (starts.size() < 10 || first.size() != starts.size()) {
        std::printf("word starts are not reproducible (%zu words, then %zu)\n", first.size(), starts.size());
        return 1;
    }
    int64_t spread = 0;
    for (size_t i = 0; i < starts.size(); ++i)
        spread = std::max<int64_t>(spread, std::llabs(starts[i] - first[i]));
    std::printf("Reference: %zu word starts, reproducible within %.1f ms\n", starts.size(), spread * 1000.0 / kRate);
    const int64_t slack = std::max<int64_t>(2 * spread, kRate / 50); // where a held sample counts as that word's start
    if (!SpeechNewSoundServerOutput()->Open(kRate)) {
        std::printf("no sound server: nothing to measure\n");
        return 1;
    }

    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> when(kRate / 4, kRate * 2);

    const int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 15;
    PauseFigures pause;
    for (int i = 0; i < rounds; ++i)
        if (!PauseRound(chan, text, starts, slack, when(random), pause))
            std::fprintf(stderr, "pause round %d failed\n", i);
    std::vector<double> excess;
    for (size_t i = 0; i < pause.latencyMs.size(); ++i)
        excess.push_back(pause.latencyMs[i] - pause.idealMs[i]);
    const size_t exact = static_cast<size_t>(std::count(pause.wordsPast.begin(), pause.wordsPast.end(), 0.0));
    std::printf("Pause at the end of a word (PauseSpeechAt -> held audio heard out), sound server, %zu rounds:\n",
                pause.latencyMs.size());
    PrintSpread("pause heard after:", pause.latencyMs);
    PrintSpread("next word start heard after:", pause.idealMs);
    PrintSpread("heard out past that word start:", excess);
    std::printf("  %-34s %.2fx; held at that next word in %zu of %zu rounds, one word later in %zu\n",
                "ratio of the medians:", Percentile(pause.latencyMs, 0.5) / Percentile(pause.idealMs, 0.5), exact,
                pause.wordsPast.size(),
                static_cast<size_t>(std::count(pause.wordsPast.begin(), pause.wordsPast.end(), 1.0)));

    std::vector<double> returnMs, flushedMs;
    for (int i = 0; i < rounds; ++i)
        if (!StopRound(chan, text, when(random), returnMs, flushedMs))
            std::fprintf(stderr, "stop round %d failed\n", i);
    double bareStop = 0, bareFlush = 0;
    BareStop(rounds, bareStop, bareFlush);
    std::printf("Stop (StopSpeech -> output flushed), sound server, %zu rounds:\n", flushedMs.size());
    PrintSpread("StopSpeech returns after:", returnMs);
    PrintSpread("output flushed after:", flushedMs);
    std::printf("  %-34s median %6.1f ms (of which the flush %.1f ms); ratio %.2fx\n",
                "bare stream: write ends + flush:", bareStop, bareFlush, Percentile(flushedMs, 0.5) / bareStop);

    SpeechSetAudioOutputFactory(nullptr);
    DisposeSpeechChannel(chan);
    DisposeSpeechDoneUPP(doneUpp);
    DisposeSpeechWordUPP(wordUpp);
    return 0;
}
