// Benchmark of the speech synthesis service, printed as figures beside a baseline
// measured in the same run (espeak-ng called directly, in a child process so that
// its global state does not mix with the service's):
//   - first sound: SpeakText until the first sample reaches the output, for a short
//     and a 10 MB text, against espeak-ng's own time to its first audio chunk;
//   - synthesis speed in times real time, service against espeak-ng alone;
//   - resident memory before and while speaking a 10 MB text;
//   - when word routines come, against when the word's first sample is heard at a
//     timestamping output that plays in real time (median, p90, max).
#include <espeak-ng/speak_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechSynthesis.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. With an even count it returns
// the upper of the two middle values: 10 timings give index 5, the sixth smallest. An empty list
// gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Nearest-rank percentile with p as a fraction from 0 to 1; adding 0.5 before the cast rounds to
// the closest index. For 11 values and p = 0.9 that is 9.5, cut to index 9, the tenth smallest.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

std::string ShortText()
{
    return "Hello there, reader."; // 20 characters
}

// Only whole sentences go in and the rest is filled with spaces, so the size is exact and no word
// is cut. The sentence is 60 bytes: 600 bytes hold ten of them, while 10 MB (10,485,760 bytes)
// holds 174,762 and 40 spaces.
std::string BigText(size_t bytes)
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog, and runs away. ";
    std::string text;
    text.reserve(bytes);
    while (text.size() + sentence.size() <= bytes)
        text += sentence;
    text.resize(bytes, ' ');
    return text;
}

// `field` must include the colon, as in "VmRSS:". The number is read from just past it: atol skips
// the blanks and stops at the unit. Returns -1 when no line starts with the field.
long RssKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// ---- Baseline: espeak-ng alone ------------------------------------------------------

struct Baseline {
    double firstChunkShortMs;
    double firstChunkBigMs;
    double speedTimesRealTime;
};

// State shared by the callback and the baseline measurements. It is used only in the forked child,
// where synthesis is synchronous, so it needs no lock.
Clock::time_point g_synthStart;
double g_firstChunkMs = -1;
long g_samples = 0;
bool g_stopAtFirst = false;

// A null `wav` marks the end of synthesis and carries no audio. Returning 1 makes espeak-ng
// abandon the rest of the text, so a first-chunk round on 10 MB ends after its first chunk;
// returning 0 carries on.
int BaselineCallback(short* wav, int count, espeak_EVENT*)
{
    if (wav && count > 0) {
        if (g_firstChunkMs < 0)
            g_firstChunkMs = Ms(Clock::now() - g_synthStart);
        g_samples += count;
        if (g_stopAtFirst)
            return 1;
    }
    return 0;
}

double BaselineFirstChunk(const std::string& text, int rounds)
{
    std::vector<double> times;
    g_stopAtFirst = true;
    for (int i = 0; i < rounds; ++i) {
        // Back to "no chunk yet" before each round; otherwise the callback would keep the time of
        // the first round.
        g_firstChunkMs = -1;
        g_synthStart = Clock::now();
        // The size counts the terminating zero. The call returns only after the callback has run,
        // so g_firstChunkMs can be read right after it.
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        times.push_back(g_firstChunkMs);
    }
    return Median(times);
}

// The child measures and sends the struct back through a pipe as raw bytes, which works because it
// holds only doubles and both ends are the same program. If the pipe cannot be made, all figures
// stay 0.
Baseline MeasureBaseline(const std::string& shortText, const std::string& bigText, const std::string& speedText)
{
    Baseline b = {0, 0, 0};
    int fds[2];
    if (pipe(fds) != 0)
        return b;
    const pid_t pid = fork();
    if (pid == 0) {
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        espeak_SetSynthCallback(BaselineCallback);
        espeak_SetVoiceByName("gmw/en");
        b.firstChunkShortMs = BaselineFirstChunk(shortText, 30);
        b.firstChunkBigMs = BaselineFirstChunk(bigText, 10);
        g_stopAtFirst = false;
        g_samples = 0;
        const Clock::time_point t0 = Clock::now();
        espeak_Synth(speedText.c_str(), speedText.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE,
                     nullptr, nullptr);
        // Samples to seconds of audio, divided by seconds taken: 2,205,000 samples are 100 s, and
        // made in 0.5 s they give 200 times real time.
        b.speedTimesRealTime = g_samples / 22050.0 / (Ms(Clock::now() - t0) / 1000);
        if (write(fds[1], &b, sizeof b) != sizeof b)
            _exit(1);
        // _exit skips the exit handlers and the flushing of stdio buffers inherited from the
        // parent, which would otherwise run or print twice.
        _exit(0);
    }
    // The parent must give up its write end: if the child dies without writing, read then returns
    // 0 instead of blocking forever. The read also waits for the child to finish, so the two
    // engines do not compete for the processor.
    close(fds[1]);
    if (read(fds[0], &b, sizeof b) != sizeof b)
        std::fprintf(stderr, "baseline measurement failed\n");
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return b;
}

// ---- Outputs ------------------------------------------------------------------------

// Plays in `speed` times real time from a 50 ms buffer (0: consumes at once), and
// notes when the first sample arrived and how much was written.
struct Meter {
    explicit Meter(double s) : speed(s) { }
    const double speed;
    std::mutex lock;
    int rate = 22050;
    double played = 0;
    int64_t written = 0;
    Clock::time_point last = Clock::now();
    Clock::time_point firstSample;
    bool gotFirst = false;

    // Brings `played` up to now; the caller must hold `lock`, which is not recursive. At speed 50
    // and 22,050 samples a second, 10 ms add 11,025 samples. Capping at `written` means an empty
    // buffer plays nothing, and since `last` moves on regardless, that idle time is not credited
    // to samples written later.
    void Advance()
    {
        const Clock::time_point now = Clock::now();
        if (speed <= 0)
            played = static_cast<double>(written);
        else
            played =
                std::min<double>(written, played + std::chrono::duration<double>(now - last).count() * rate * speed);
        last = now;
    }
    double Played()
    {
        std::lock_guard<std::mutex> hold(lock);
        Advance();
        return played;
    }
};

class MeterOutput : public SpeechAudioOutput {
public:
    explicit MeterOutput(std::shared_ptr<Meter> m) : m_m(std::move(m)) { }
    bool Open(int sampleRate) override
    {
        // The counters start again with each opening, but gotFirst stays, so the first sample is
        // noted once in the life of a meter.
        std::lock_guard<std::mutex> hold(m_m->lock);
        m_m->rate = sampleRate;
        m_m->played = 0;
        m_m->written = 0;
        m_m->last = Clock::now();
        return true;
    }
    bool Write(const int16_t*, size_t count) override
    {
        std::unique_lock<std::mutex> hold(m_m->lock);
        if (!m_m->gotFirst && count > 0) {
            m_m->firstSample = Clock::now();
            m_m->gotFirst = true;
        }
        // Settles the time gone by against the old `written` first; the new samples would
        // otherwise be credited with playing before they arrived.
        m_m->Advance();
        m_m->written += static_cast<int64_t>(count);
        // Blocks while more than 50 ms are queued, 1,102.5 samples at 22,050 a second, as a real
        // device with a full buffer would. The lock is released for each sleep so that Played,
        // LatencyMicros and Flush can get in.
        while (m_m->written - m_m->played > 0.05 * m_m->rate) {
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            hold.lock();
            m_m->Advance();
        }
        return true;
    }
    uint64_t LatencyMicros() override
    {
        std::lock_guard<std::mutex> hold(m_m->lock);
        m_m->Advance();
        return static_cast<uint64_t>((m_m->written - m_m->played) * 1e6 / m_m->rate);
    }
    // LatencyMicros takes and releases the lock on each pass, so nothing is held while sleeping.
    void Drain() override
    {
        while (LatencyMicros() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Counting everything written as played empties the queue, which also lets a Write waiting in
    // its loop return.
    void Flush() override
    {
        std::lock_guard<std::mutex> hold(m_m->lock);
        m_m->played = static_cast<double>(m_m->written);
    }

private:
    std::shared_ptr<Meter> m_m;
};

// The factory holds a share of the meter, as does each output it makes, so an output still
// finishing an earlier text writes to its own old meter and cannot disturb the new measurement.
std::shared_ptr<Meter> UseMeter(double speed)
{
    std::shared_ptr<Meter> meter = std::make_shared<Meter>(speed);
    SpeechSetAudioOutputFactory([meter] { return std::unique_ptr<SpeechAudioOutput>(new MeterOutput(meter)); });
    return meter;
}

// ---- Routines -----------------------------------------------------------------------

std::atomic<bool> g_done{false};
std::mutex g_lagLock;
std::vector<double> g_lagMs; // word routine time minus the time its first sample was heard
// Set only for the lag measurement; while it is null OnWord records nothing.
std::shared_ptr<Meter> g_lagMeter;

void OnDone(SpeechChannel, long)
{
    g_done = true;
}

// The playing position is read first, before other work can add to the lag. Positive means the
// routine came late, negative early: with 24,255 samples played and the word starting at 22,050,
// the lag is 100 ms.
void OnWord(SpeechChannel, long, unsigned long, unsigned short)
{
    if (!g_lagMeter)
        return;
    const double played = g_lagMeter->Played();
    const int64_t mark = SpeechChannelImpl::CurrentWordSample();
    std::lock_guard<std::mutex> hold(g_lagLock);
    g_lagMs.push_back((played - static_cast<double>(mark)) * 1000.0 / g_lagMeter->rate);
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::seconds patience)
{
    const Clock::time_point end = Clock::now() + patience;
    while (!pred() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Asked once more after the deadline, so a condition met during the last sleep still counts.
    return pred();
}

// SpeakText until the first sample reaches the output, median of `rounds`.
double ServiceFirstSound(SpeechChannel chan, const std::string& text, int rounds, double* speakTextMs)
{
    std::vector<double> first, call;
    for (int i = 0; i < rounds; ++i) {
        std::shared_ptr<Meter> meter = UseMeter(1);
        const Clock::time_point t0 = Clock::now();
        SpeakText(chan, text.data(), text.size());
        call.push_back(Ms(Clock::now() - t0));
        WaitFor(
            [&] {
                std::lock_guard<std::mutex> hold(meter->lock);
                return meter->gotFirst;
            },
            std::chrono::seconds(20));
        std::unique_lock<std::mutex> hold(meter->lock);
        // Write took this time itself, so the polling interval of WaitFor does not enter the
        // figure.
        first.push_back(Ms(meter->firstSample - t0));
        // Released before StopSpeech, since the output needs this lock in Write and Flush and
        // could not finish while it is held here.
        hold.unlock();
        StopSpeech(chan);
        // Let the channel finish with the old text (its last chunk at real-time pace).
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    if (std::getenv("BENCH_VERBOSE"))
        for (double f : first)
            std::printf("    %.3f\n", f);
    *speakTextMs = Median(call);
    return Median(first);
}

} // namespace

int main()
{
    const std::string shortText = ShortText();
    const std::string bigText = BigText(10u << 20);
    const std::string speedText = BigText(60000);

    // Runs before the channel is created, so the child is forked from a process in which the
    // service has not yet been used.
    const Baseline base = MeasureBaseline(shortText, bigText, speedText);

    SpeechChannel chan = nullptr;
    if (NewSpeechChannel(nullptr, &chan) != noErr) {
        std::printf("no speech channel\n");
        return 1;
    }
    SpeechDoneUPP doneUpp = NewSpeechDoneUPP(OnDone);
    SpeechWordUPP wordUpp = NewSpeechWordUPP(OnWord);
    SetSpeechInfo(chan, soSpeechDoneCallBack, doneUpp);
    SetSpeechInfo(chan, soWordCallBack, wordUpp);

    // Memory while speaking 10 MB, played 50 times faster than real time for 3 s.
    {
        std::shared_ptr<Meter> meter = UseMeter(50);
        // Read after the texts are built, so their buffers are not counted as growth.
        const long before = RssKiB("VmRSS:");
        long peak = before;
        SpeakText(chan, bigText.data(), bigText.size());
        const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end) {
            peak = std::max(peak, RssKiB("VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Read before StopSpeech, because a Flush would count queued samples as played. At speed
        // 50 for 3 s this is at most about 150 s of audio.
        const double audio = meter->Played() / 22050.0;
        StopSpeech(chan);
        std::printf("Memory speaking a 10 MB text (%.0f s of audio played): RSS before %ld KiB, peak %ld KiB, "
                    "growth %ld KiB (the text's own copy is %zu KiB)\n",
                    audio, before, peak, peak - before, bigText.size() / 1024);
    }

    // First sound.
    double callShort = 0, callBig = 0;
    ServiceFirstSound(chan, shortText, 3, &callShort); // warm up
    const double firstShort = ServiceFirstSound(chan, shortText, 30, &callShort);
    const double firstBig = ServiceFirstSound(chan, bigText, 10, &callBig);
    std::printf("First sound (SpeakText -> first sample at the output), median:\n");
    std::printf(
        "  %-22s service %7.3f ms (SpeakText returns in %.3f ms)  espeak-ng first chunk %7.3f ms  ratio %.1fx\n",
        "20 characters:", firstShort, callShort, base.firstChunkShortMs, firstShort / base.firstChunkShortMs);
    std::printf(
        "  %-22s service %7.3f ms (SpeakText returns in %.3f ms)  espeak-ng first chunk %7.3f ms  ratio %.1fx\n",
        "10 MB:", firstBig, callBig, base.firstChunkBigMs, firstBig / base.firstChunkBigMs);
    std::printf("  10 MB against 20 characters through the service: %.2fx\n", firstBig / firstShort);

    // Synthesis speed: an output that takes everything at once.
    {
        std::shared_ptr<Meter> meter = UseMeter(0);
        g_done = false;
        const Clock::time_point t0 = Clock::now();
        SpeakText(chan, speedText.data(), speedText.size());
        WaitFor([] { return g_done.load(); }, std::chrono::seconds(300));
        const double seconds = Ms(Clock::now() - t0) / 1000;
        double audio;
        {
            std::lock_guard<std::mutex> hold(meter->lock);
            audio = meter->written / 22050.0;
        }
        const double speed = audio / seconds;
        std::printf("Synthesis speed (%zu bytes, %.0f s of audio): service %.0fx real time, espeak-ng alone %.0fx, "
                    "ratio %.2f\n",
                    speedText.size(), audio, speed, base.speedTimesRealTime, speed / base.speedTimesRealTime);
    }

    // Word routines against the moment their first sample is heard, in real time.
    {
        g_lagMeter = UseMeter(1);
        // The speed run left the flag true; without clearing it before SpeakText the wait would
        // end at once.
        g_done = false;
        const std::string text = BigText(600);
        SpeakText(chan, text.data(), text.size());
        WaitFor([] { return g_done.load(); }, std::chrono::seconds(120));
        std::lock_guard<std::mutex> hold(g_lagLock);
        std::printf("Word routine lag behind the word's first heard sample, real-time output, %zu words: "
                    "median %.1f ms, p90 %.1f ms, max %.1f ms, min %.1f ms\n",
                    g_lagMs.size(), Median(g_lagMs), Percentile(g_lagMs, 0.9),
                    g_lagMs.empty() ? 0 : *std::max_element(g_lagMs.begin(), g_lagMs.end()),
                    g_lagMs.empty() ? 0 : *std::min_element(g_lagMs.begin(), g_lagMs.end()));
        g_lagMeter.reset();
    }

    SpeechSetAudioOutputFactory(nullptr);
    // The channel goes before the routines it was given, so it never holds a disposed one.
    DisposeSpeechChannel(chan);
    DisposeSpeechDoneUPP(doneUpp);
    DisposeSpeechWordUPP(wordUpp);
    return 0;
}
