// Benchmark of the flite voices behind the service, printed as figures beside
// baselines measured in the same run:
//   - synthesis speed (times real time) of the service's flite engine with cmu_us_slt
//     on one English text, against the `flite` command's own on the same text with the
//     same voice (`flite -voice slt -f FILE -o out.wav`), with espeak-ng's speed on the
//     same text beside them;
//   - first sample: SpeakText until the first sample reaches the output, for a
//     20-character text and a 10 MB text, with cmu_us_slt (espeak-ng's beside it).
// The text is BENCH_FLITE_BYTES long (20,000 by default: flite speaks 1 MB of text in
// about a quarter of an hour on these machines, twice that with the baseline).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechEspeakEngine.h"
#include "speech/service/SpeechFliteEngine.h"
#include "speech/service/SpeechSynthesis.h"
#include "speech/service/SpeechTextSegmenter.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string Text(size_t bytes)
{
    const char* const sentences[] = {
        "The quick brown fox jumps over the lazy dog, and runs away into the woods. ",
        "On the 3rd of May, Dr. Smith paid $1,234 for 12 new books. ",
        "Reading aloud helps listeners follow a long text without losing their place. ",
    };
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += sentences[i % 3];
    text.resize(bytes);
    return text;
}

// Counts the samples an engine delivers.
class Counter : public SpeechEngineSink {
public:
    bool OnSynthesized(const int16_t*, size_t count, const SpeechEngineEvent*, size_t) override
    {
        samples += count;
        return true;
    }
    size_t samples = 0;
};

// Synthesizes `text` segment by segment as a channel does; returns times real time.
double EngineSpeed(SpeechEngine& engine, const std::string& voice, const std::string& text, double* audioSeconds)
{
    SpeechEngineSettings settings;
    settings.identifier = voice;
    Counter counter;
    SpeechTextSegmenter segmenter(text.data(), text.size(), 500);
    SpeechTextSegment segment;
    const Clock::time_point start = Clock::now();
    while (segmenter.Next(segment))
        engine.Synthesize(settings, text.substr(segment.begin, segment.end - segment.begin), segment.endsSentence,
                          counter);
    const double took = Seconds(Clock::now() - start);
    *audioSeconds = double(counter.samples) / engine.SampleRate();
    return *audioSeconds / took;
}

// The `flite` command on the same text; times real time, or 0 when it is missing.
double CommandSpeed(const std::string& text, double audioSeconds)
{
    char folder[] = "/tmp/narrix-bench-flite.XXXXXX";
    if (!mkdtemp(folder))
        return 0;
    const std::string input = std::string(folder) + "/text.txt";
    const std::string output = std::string(folder) + "/out.wav";
    std::ofstream(input) << text;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("flite", "flite", "-voice", "slt", "-f", input.c_str(), "-o", output.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double took = Seconds(Clock::now() - start);
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(folder);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return audioSeconds / took;
}

// An output that notes when the first sample arrives and plays nothing.
struct FirstSample {
    std::mutex lock;
    bool got = false;
    Clock::time_point at;
};

class FirstSampleOutput : public SpeechAudioOutput {
public:
    explicit FirstSampleOutput(std::shared_ptr<FirstSample> f) : m_f(std::move(f)) { }
    bool Open(int) override { return true; }
    bool Write(const int16_t*, size_t count) override
    {
        std::lock_guard<std::mutex> hold(m_f->lock);
        if (!m_f->got && count > 0) {
            m_f->got = true;
            m_f->at = Clock::now();
        }
        return true;
    }
    uint64_t LatencyMicros() override { return 0; }
    void Drain() override { }
    void Flush() override { }

private:
    std::shared_ptr<FirstSample> m_f;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// SpeakText on a channel of `voice` until the first sample reaches the output, in ms,
// median of `rounds`.
double FirstSampleMs(const VoiceSpec& voice, const std::string& text, int rounds)
{
    SpeechChannel chan = nullptr;
    if (NewSpeechChannel(const_cast<VoiceSpec*>(&voice), &chan) != noErr)
        return -1;
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        auto first = std::make_shared<FirstSample>();
        SpeechSetAudioOutputFactory(
            [first] { return std::unique_ptr<SpeechAudioOutput>(new FirstSampleOutput(first)); });
        const Clock::time_point t0 = Clock::now();
        SpeakText(chan, text.data(), text.size());
        for (int wait = 0; wait < 20000; ++wait) {
            {
                std::lock_guard<std::mutex> hold(first->lock);
                if (first->got) {
                    ms.push_back(std::chrono::duration<double, std::milli>(first->at - t0).count());
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        StopSpeech(chan);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    DisposeSpeechChannel(chan);
    SpeechSetAudioOutputFactory(nullptr);
    return Median(ms);
}

} // namespace

int main()
{
    SpeechFliteEngine* flite = SpeechFliteEngine::Instance();
    SpeechEspeakEngine* espeak = SpeechEspeakEngine::Instance();
    if (!flite || !espeak) {
        std::printf("flite or espeak-ng is not installed\n");
        return 1;
    }
    const char* bytes = std::getenv("BENCH_FLITE_BYTES");
    const std::string text = Text(bytes ? std::strtoul(bytes, nullptr, 10) : 20000);

    double fliteAudio = 0, espeakAudio = 0;
    const double service = EngineSpeed(*flite, "cmu_us_slt", text, &fliteAudio);
    const double command = CommandSpeed(text, fliteAudio);
    const double espeakSpeed = EngineSpeed(*espeak, "gmw/en", text, &espeakAudio);
    std::printf("synthesis of %zu bytes (%.0f s of audio with slt):\n", text.size(), fliteAudio);
    std::printf("  service, cmu_us_slt      %8.1fx real time\n", service);
    if (command > 0)
        std::printf("  flite command, slt       %8.1fx real time   ratio service/command %.2f\n", command,
                    service / command);
    else
        std::printf("  flite command            not found\n");
    std::printf("  service, espeak-ng gmw/en %7.1fx real time   (%.0f s of audio)\n", espeakSpeed, espeakAudio);

    VoiceSpec slt, english;
    if (SpeechFindVoiceByName("English (America) slt \xE2\x80\x94 flite", &slt) == noErr &&
        SpeechFindVoiceByName("English (Great Britain)", &english) == noErr) {
        const std::string shortText = "Hello there, reader."; // 20 characters
        const std::string bigText = Text(10u << 20);
        std::printf("SpeakText -> first sample written, median:\n");
        std::printf("  cmu_us_slt, 20 characters   %7.2f ms\n", FirstSampleMs(slt, shortText, 15));
        std::printf("  cmu_us_slt, 10 MB           %7.2f ms\n", FirstSampleMs(slt, bigText, 5));
        std::printf("  espeak-ng gmw/en, 20 chars  %7.2f ms   (beside it)\n", FirstSampleMs(english, shortText, 15));
    }
    return 0;
}
