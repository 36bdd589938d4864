// Benchmark of audio export, printed as figures beside a baseline measured in the same
// run:
//   - speed: a 1 MB English text rendered to WAV through the service, against the
//     `espeak-ng -w` program on the same text with the same voice, rate, pitch and
//     volume (ratio = espeak-ng's time / ours; 1.0 is as fast);
//   - memory: resident memory growth while rendering (sampled after each segment), for
//     the 1 MB text to WAV and for a 10 MB text (rendered for NARRIX_BENCH_MEMORY_SECONDS,
//     60 by default, or whole with NARRIX_BENCH_FULL=1: it takes long);
//   - the other formats' cost beside WAV on a 100 KB text.
// NARRIX_BENCH_EXPORT_MB changes the size of the speed text.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "speech/service/SpeechSynthesis.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// English-like text of varied sentences, the same every run.
std::string MakeText(size_t bytes)
{
    static const char* const words[] = {
        "the",      "river",    "runs",      "quickly",    "past",    "seven",    "old",    "houses", "while",
        "children", "watch",    "from",      "a",          "bridge",  "and",      "nobody", "knows",  "where",
        "winter",   "evenings", "go",        "clever",     "writers", "explain",  "how",    "narrow", "valleys",
        "shape",    "distant",  "mountains", "during",     "long",    "journeys", "home",   "before", "dark",
        "because",  "weather",  "changes",   "everything", "people",  "say"};
    const size_t n = sizeof words / sizeof words[0];
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::string text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        const int length = 6 + static_cast<int>(next() % 14);
        for (int i = 0; i < length; ++i) {
            std::string w = words[next() % n];
            if (i == 0)
                w[0] = static_cast<char>(w[0] - 'a' + 'A');
            text += w;
            text += i + 1 < length ? (next() % 9 == 0 ? ", " : " ") : "";
        }
        const char* ends[] = {". ", ". ", "? ", "! "};
        text += ends[next() % 4];
        if (next() % 6 == 0)
            text += "\n";
    }
    return text;
}

long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

off_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

class NullSink : public SpeechRenderSink {
public:
    bool Begin(int) override { return true; }
    bool Write(const int16_t*, size_t count) override
    {
        samples += count;
        return true;
    }
    uint64_t samples = 0;
};

} // namespace

int main()
{
    VoiceDescription voice;
    if (GetVoiceDescription(nullptr, &voice, sizeof voice) != noErr) {
        std::printf("no voice\n");
        return 1;
    }
    const std::string identifier(reinterpret_cast<const char*>(voice.comment + 1), voice.comment[0]);
    const std::string folder = "/tmp/narrix-bench-export-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    const char* mbEnv = std::getenv("NARRIX_BENCH_EXPORT_MB");
    const double mb = mbEnv ? std::atof(mbEnv) : 1.0;
    const std::string text = MakeText(static_cast<size_t>(mb * 1000000));
    const std::string textPath = folder + "/text.txt";
    std::ofstream(textPath) << text;
    std::printf("voice %s (%s), rate 175, pitch 50, volume 100; text %.2f MB\n",
                std::string(reinterpret_cast<const char*>(voice.name + 1), voice.name[0]).c_str(), identifier.c_str(),
                text.size() / 1e6);

    // The baseline: espeak-ng's own program writing the WAV.
    const std::string baselineWav = folder + "/espeak.wav";
    const std::string command = "espeak-ng -v '" + identifier + "' -s 175 -p 50 -a 100 -w '" + baselineWav + "' -f '" +
        textPath + "' >/dev/null 2>&1";
    Clock::time_point t0 = Clock::now();
    const int rc = std::system(command.c_str());
    const double espeakSeconds = Seconds(Clock::now() - t0);
    const off_t espeakBytes = FileSize(baselineWav);
    unlink(baselineWav.c_str());
    if (rc != 0)
        std::printf("espeak-ng -w failed (%d): is the espeak-ng package installed?\n", rc);

    // Ours, sampling resident memory after each segment.
    const std::string wav = folder + "/narrix.wav";
    const long rssBefore = RssKb();
    long rssPeak = rssBefore;
    t0 = Clock::now();
    const OSErr err = SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), wav.c_str(),
                                             kSpeechFileWav, [&](uint64_t, uint64_t) {
                                                 static int n = 0;
                                                 if (++n % 16 == 0)
                                                     rssPeak = std::max(rssPeak, RssKb());
                                                 return true;
                                             });
    const double oursSeconds = Seconds(Clock::now() - t0);
    const off_t oursBytes = FileSize(wav);
    unlink(wav.c_str());
    const double audioSeconds = (oursBytes - 80) / 2.0 / 22050.0; // the WAV header's 80 bytes
    std::printf("WAV speed: narrix %.1f s, espeak-ng -w %.1f s -> ratio %.2f (espeak/narrix; >= 0.80 wanted)%s\n",
                oursSeconds, espeakSeconds, oursSeconds > 0 ? espeakSeconds / oursSeconds : 0,
                err != noErr ? "  [narrix FAILED]" : "");
    std::printf("  audio %.0f s (%.0fx real time), WAV %.0f MB (espeak-ng %.0f MB)\n", audioSeconds,
                audioSeconds / oursSeconds, oursBytes / 1e6, espeakBytes / 1e6);
    std::printf("  RSS growth while rendering: %.1f MB (of %.0f MB of audio written)\n", (rssPeak - rssBefore) / 1024.0,
                oursBytes / 1e6);

    // Memory on a 10 MB text, through the service into a sink that drops the samples.
    {
        const bool full = std::getenv("NARRIX_BENCH_FULL") != nullptr;
        const char* limitEnv = std::getenv("NARRIX_BENCH_MEMORY_SECONDS");
        const double limit = limitEnv ? std::atof(limitEnv) : 60;
        const std::string big = MakeText(10000000);
        NullSink sink;
        const long before = RssKb();
        long peak = before;
        uint64_t doneBytes = 0;
        const Clock::time_point start = Clock::now();
        int n = 0;
        SpeechRenderText(SpeechRenderSettings(), big.data(), big.size(), sink, [&](uint64_t done, uint64_t) {
            doneBytes = done;
            if (++n % 16 == 0)
                peak = std::max(peak, RssKb());
            return full || Seconds(Clock::now() - start) < limit;
        });
        std::printf("10 MB text: RSS growth %.1f MB (<= 32 MB wanted) over %.1f MB of text rendered (%.0f s of audio, "
                    "%.0f MB as WAV)%s\n",
                    (peak - before) / 1024.0, doneBytes / 1e6, sink.samples / 22050.0, sink.samples * 2 / 1e6,
                    full ? "" : " [set NARRIX_BENCH_FULL=1 for the whole text]");
    }

    // The other formats beside WAV on a shorter text.
    {
        const std::string small = MakeText(100000);
        double wavSeconds = 0;
        std::printf("formats on a 0.1 MB text:\n");
        for (int format = 0; format < kSpeechFileFormatCount; ++format) {
            const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(format);
            const std::string path = folder + "/small." + info->extension;
            const Clock::time_point start = Clock::now();
            const OSErr e =
                SpeechRenderTextToFile(SpeechRenderSettings(), small.data(), small.size(), path.c_str(), format);
            const double s = Seconds(Clock::now() - start);
            if (format == kSpeechFileWav)
                wavSeconds = s;
            std::printf("  %-5s %6.2f s  %5.2fx the WAV's time  %6.1f MB%s\n", info->name, s,
                        wavSeconds > 0 ? s / wavSeconds : 0, FileSize(path) / 1e6, e != noErr ? "  FAILED" : "");
            unlink(path.c_str());
        }
    }
    unlink(textPath.c_str());
    rmdir(folder.c_str());
    return 0;
}
