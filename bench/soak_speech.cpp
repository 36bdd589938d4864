// A soak of the sound path, run by `make soak` only (not by `make bench` or CI):
// SOAK_SECONDS (3600) of text spoken at four times the voice's rate through the real
// sound server, a new text each time one ends, with a pause at the end of a word and
// a resume every few seconds. It prints, and checks:
//   - drift: the word routines' skew (how far the server's playing position is past
//     the word's first sample when the routine runs) in a window at the start and in
//     one at the end; the medians must agree within 10 ms;
//   - memory: the resident set after the first window and its highest value after;
//     it must stay within 16 MB;
//   - what is left once the channel is disposed of: no "narrix-" thread, no other
//     thread than while it spoke, and no sound server stream but the one the output
//     keeps open for the life of the process.
// Exit status 0 when all hold. SOAK_SEED sets the pauses' random seed (1).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechSynthesis.h"
#include "tests/support/ProbedOutput.h"
#include "tests/support/SpeechThreads.h"

namespace {

typedef std::chrono::steady_clock Clock;

struct Skew {
    double at; // seconds into the soak
    double ms; // the server's position past the word's first sample
};

std::mutex g_lock;
std::vector<Skew> g_skews;
std::shared_ptr<OutputProbe> g_probe;
Clock::time_point g_start;
std::atomic<int> g_done{0};
std::atomic<long> g_words{0};

void OnWord(SpeechChannel, long, unsigned long, unsigned short)
{
    const Clock::time_point now = Clock::now();
    const int64_t sample = SpeechChannelImpl::CurrentWordSample();
    const double heard = g_probe->HeardAt(now);
    const int rate = g_probe->rate;
    g_words++;
    std::lock_guard<std::mutex> hold(g_lock);
    g_skews.push_back({std::chrono::duration<double>(now - g_start).count(), (heard - sample) * 1000.0 / rate});
}

void OnDone(SpeechChannel, long)
{
    g_done++;
}

// Texts of ordinary prose with numbers, punctuation and sentences of every length,
// different each time so that no two texts are the same.
std::string Text(int n)
{
    static const char* const sentences[] = {
        "The committee met on a grey morning to weigh the proposal once more.",
        "Nobody, least of all the chairman, expected the figures to add up so neatly.",
        "She read the report aloud, slowly, pausing at every number.",
        "Was it really worth the trouble?",
        "In the end they agreed: the bridge would be built, and it would open in spring.",
        "Rain fell all afternoon; the river rose by three feet.",
        "He wrote the letter twice, then tore up both copies and started again.",
        "Forty-two boxes, seventeen crates and a piano arrived before noon.",
    };
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += sentences[(n * 3 + i) % 8];
        text += i % 7 == 6 ? "\n\n" : " ";
    }
    text += "This was text number " + std::to_string(n) + ".";
    return text;
}

long RssKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The sound server's playing streams, from pactl; -1 when it cannot be asked.
int ServerStreams()
{
    FILE* p = popen("pactl list short sink-inputs 2>/dev/null", "r");
    if (!p)
        return -1;
    int lines = 0;
    for (int c; (c = std::fgetc(p)) != EOF;)
        lines += c == '\n';
    return pclose(p) == 0 ? lines : -1;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double P90(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 9 / 10)];
}

// The skews of the words heard in [from, to) seconds.
std::vector<double> SkewsIn(double from, double to)
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<double> out;
    for (const Skew& s : g_skews)
        if (s.at >= from && s.at < to)
            out.push_back(s.ms);
    return out;
}

} // namespace

int main()
{
    const double seconds = std::getenv("SOAK_SECONDS") ? std::atof(std::getenv("SOAK_SECONDS")) : 3600;
    std::mt19937 random(std::getenv("SOAK_SEED") ? std::atoi(std::getenv("SOAK_SEED")) : 1);
    if (!SpeechNewSoundServerOutput()->Open(22050)) {
        std::printf("soak: no sound server reachable; run it through `make soak`\n");
        return 1;
    }
    // The sound server output keeps one stream per sample rate for the life of the
    // process, open from here on.
    const int streamsBefore = ServerStreams();

    g_probe = ProbedOutput::Install();
    SpeechChannel chan = nullptr;
    if (NewSpeechChannel(nullptr, &chan) != noErr) {
        std::printf("soak: no speech channel\n");
        return 1;
    }
    SpeechDoneUPP done = NewSpeechDoneUPP(OnDone);
    SpeechWordUPP word = NewSpeechWordUPP(OnWord);
    SetSpeechInfo(chan, soSpeechDoneCallBack, done);
    SetSpeechInfo(chan, soWordCallBack, word);
    Fixed rate = 0;
    GetSpeechRate(chan, &rate);
    SetSpeechRate(chan, rate * 4);
    GetSpeechRate(chan, &rate);

    // The windows compared: after a warm-up, and at the very end.
    const double window = std::min(300.0, seconds / 6), warmUp = std::min(30.0, seconds / 20);
    std::printf("soak: %.0f s at %.0f words per minute, pause and resume every 2-6 s; windows of %.0f s\n", seconds,
                rate / 65536.0, window);
    std::fflush(stdout);

    g_start = Clock::now();
    auto elapsed = [] { return std::chrono::duration<double>(Clock::now() - g_start).count(); };
    std::uniform_real_distribution<double> gap(2.0, 6.0);
    int texts = 0, pauses = 0, seenDone = 0;
    const std::string first = Text(texts++);
    std::string current = first;
    SpeakText(chan, current.data(), current.size());
    double nextPause = gap(random), nextReport = 60;
    long rssAfterWarmUp = 0, rssHighest = 0;
    int otherThreads = -1; // the process's threads but the channel's own, once speaking
    while (elapsed() < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (g_done != seenDone) {
            seenDone = g_done;
            current = Text(texts++);
            SpeakText(chan, current.data(), current.size());
        }
        if (elapsed() >= nextPause) {
            PauseSpeechAt(chan, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ContinueSpeech(chan);
            pauses++;
            nextPause = elapsed() + gap(random);
        }
        if (otherThreads < 0 && g_words > 0)
            otherThreads = ProcessThreadCount() - SpeechThreadCount();
        const long rss = RssKb();
        if (elapsed() >= warmUp + window && rssAfterWarmUp == 0)
            rssAfterWarmUp = rss;
        if (rssAfterWarmUp)
            rssHighest = std::max(rssHighest, rss);
        if (elapsed() >= nextReport) {
            std::printf("  %5.0f s: %ld words, %d texts, %d pauses, RSS %ld kB\n", elapsed(), g_words.load(), texts,
                        pauses, rss);
            std::fflush(stdout);
            nextReport += 60;
        }
    }
    const double end = elapsed();
    StopSpeech(chan);
    DisposeSpeechChannel(chan);
    DisposeSpeechDoneUPP(done);
    DisposeSpeechWordUPP(word);
    SpeechSetAudioOutputFactory({});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int speechThreads = SpeechThreadCount(), threadsAfter = ProcessThreadCount();
    const int streamsAfter = ServerStreams();

    const std::vector<double> atStart = SkewsIn(warmUp, warmUp + window), atEnd = SkewsIn(end - window, end);
    const double drift = Median(atEnd) - Median(atStart);
    const double growthMb = (rssHighest - rssAfterWarmUp) / 1024.0;
    std::printf("soak: %.0f s, %ld words, %d texts, %d pauses\n", end, g_words.load(), texts, pauses);
    std::printf("  skew at the start (%.0f-%.0f s): median %.1f ms, p90 %.1f ms, %zu words\n", warmUp, warmUp + window,
                Median(atStart), P90(atStart), atStart.size());
    std::printf("  skew at the end   (%.0f-%.0f s): median %.1f ms, p90 %.1f ms, %zu words\n", end - window, end,
                Median(atEnd), P90(atEnd), atEnd.size());
    std::printf("  drift of the median: %+.1f ms (limit 10 ms)\n", drift);
    std::printf("  RSS after the first window %ld kB, highest after %ld kB: %+.1f MB (limit 16 MB)\n", rssAfterWarmUp,
                rssHighest, growthMb);
    std::printf("  left after disposal: %d speech threads; %d other threads (%d while speaking: the main thread and "
                "those the sound server connection and the engines keep for the life of the process); %d sound "
                "server streams (%d kept before the first text)\n",
                speechThreads, threadsAfter, otherThreads, streamsAfter, streamsBefore);
    const bool ok = !atStart.empty() && !atEnd.empty() && std::abs(drift) <= 10 && growthMb <= 16 &&
        speechThreads == 0 && threadsAfter == otherThreads && streamsAfter == streamsBefore && streamsAfter >= 0;
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
