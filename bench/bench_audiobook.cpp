// Benchmark of the audiobook export: a book of 8 chapters and about 1 MB of text (an
// EPUB made by the tests' fixtures; NARRIX_BENCH_AUDIOBOOK_KB changes the size) exported
// by narrix-export to MP3, one file per chapter and one file for the whole book,
// printed beside baselines measured in the same run:
//   - `espeak-ng -w` writing the book's text to one WAV (the engine alone, one core);
//   - narrix-export --jobs 1 and --jobs 2: wall time, user + system processor time of
//     the program and its engine processes, processor time / wall time (both cores busy:
//     at least 1.7), the processor time of --jobs 2 against --jobs 1 (at most 1.1);
//   - narrix-export's peak resident memory against its own on a one-sentence text;
//   - MP3 encoding of a minute of speech at libsndfile's compression levels, against
//     synthesizing that minute (the level the export uses is marked).
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "import/DocumentImporter.h"
#include "speech/service/SpeechSynthesis.h"
#include "tests/fixtures/ImportFixtures.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(const struct rusage& u)
{
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double wall = 0, cpu = 0;
    long peakKb = 0; // the program's own peak resident memory
    int status = -1;
};

long PeakKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Runs `argv`, with the processor time of it and of every process it waited for.
Run Measure(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run run;
    struct rusage before;
    getrusage(RUSAGE_CHILDREN, &before);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    for (;;) {
        run.peakKb = std::max(run.peakKb, PeakKb(pid));
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.wall = Seconds(Clock::now() - start);
    struct rusage after;
    getrusage(RUSAGE_CHILDREN, &after);
    run.cpu = CpuSeconds(after) - CpuSeconds(before);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The book: 8 chapters of growing length (as the end-to-end test's), about `kb` KB.
fixtures::Epub Book(size_t kb)
{
    static const char* const kWords[] = {"the", "reader", "morning", "voice", "quiet", "river", "across", "slowly",
                                         "garden", "window", "light", "between", "every", "story", "small", "house",
                                         "walked", "listened", "over", "under", "bright", "evening", "a", "long"};
    fixtures::Epub book;
    book.title = "Benchmark Book";
    book.author = "Narrix";
    uint32_t seed = 7;
    const size_t perChapter = kb * 1024 / 8;
    for (int c = 0; c < 8; ++c) {
        std::string body = "<h1>Chapter " + std::to_string(c + 1) + "</h1><p>";
        const size_t target = perChapter * (4 + c) / 7.5; // growing: 4/7.5 .. 11/7.5 of the mean
        size_t text = 0;
        int sentences = 0;
        while (text < target) {
            std::string sentence;
            seed = seed * 1103515245u + 12345u;
            const int length = 5 + static_cast<int>((seed >> 16) % 14);
            for (int w = 0; w < length; ++w) {
                seed = seed * 1103515245u + 12345u;
                sentence += (w ? " " : "") + std::string(kWords[(seed >> 16) % 24]);
            }
            sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
            body += sentence + ". ";
            text += sentence.size() + 2;
            if (++sentences % 7 == 0)
                body += "</p>\n<p>";
        }
        book.chapters.push_back({"c" + std::to_string(c + 1) + ".xhtml", body + "</p>", "Chapter " + std::to_string(c + 1),
                                 "", 1});
    }
    return book;
}

std::string Folder(const std::string& exe)
{
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// A minute of speech, rendered into memory.
class Collect : public SpeechRenderSink {
public:
    bool Begin(int rate) override
    {
        this->rate = rate;
        return true;
    }
    bool Write(const int16_t* s, size_t n) override
    {
        samples.insert(samples.end(), s, s + n);
        return true;
    }
    int rate = 0;
    std::vector<int16_t> samples;
};

double EncodeMp3(const std::vector<int16_t>& samples, int rate, double level, int mode, const std::string& path,
                 long& bytes)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    const Clock::time_point start = Clock::now();
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return -1;
    if (mode >= 0)
        sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    const double s = Seconds(Clock::now() - start);
    struct stat st;
    bytes = stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const char* sizeEnv = std::getenv("NARRIX_BENCH_AUDIOBOOK_KB");
    const size_t kb = sizeEnv ? std::strtoul(sizeEnv, nullptr, 10) : 1024;
    char tmpl[] = "/tmp/narrix-bench-audiobook-XXXXXX";
    const std::string work = mkdtemp(tmpl);
    const std::string exe = Folder(Folder(argv[0])) + "/narrix-export";
    if (!fixtures::WriteFiles(work, {{"book.epub", fixtures::EpubBytes(Book(kb))}, {"short.txt", "A short text.\n"}}))
        return 1;
    ImportedDocument book;
    ImportFailure failure;
    if (!DocumentImporter::ImportFile(work + "/book.epub", &book, &failure))
        return 1;
    std::ofstream(work + "/book.txt") << book.text;
    std::printf("book: %zu chapters, %.0f KB of text\n", book.outline.chapters.size(), book.text.size() / 1024.0);
    (void)argc;

    // The level of MP3 compression for speech: a minute of it encoded at each level.
    {
        std::string minute;
        while (minute.size() < 1000)
            minute += "The reader walked slowly across the quiet garden in the evening light. ";
        Collect speech;
        const Clock::time_point start = Clock::now();
        SpeechRenderText(SpeechRenderSettings(), minute.data(), minute.size(), speech);
        const double synth = Seconds(Clock::now() - start);
        const double audio = speech.samples.size() / double(speech.rate ? speech.rate : 22050);
        std::printf("MP3 encoding of %.0f s of speech (synthesis took %.2f s):\n", audio, synth);
        for (int mode : {-1, static_cast<int>(SF_BITRATE_MODE_CONSTANT)})
            for (double level : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                long bytes = 0;
                const double s = EncodeMp3(speech.samples, speech.rate, level, mode, work + "/level.mp3", bytes);
                std::printf("  %s level %.2f: %.3f s, %.2fx synthesis, %ld kbit/s%s\n", mode < 0 ? "VBR" : "CBR",
                            level, s, s / synth, static_cast<long>(bytes * 8 / 1000 / audio),
                            mode < 0 && level == 0.75 ? "  <- the export's" : "");
            }
    }

    const Run espeak = Measure({"espeak-ng", "-w", work + "/espeak.wav", "-f", work + "/book.txt"});
    std::printf("espeak-ng -w (one WAV):        wall %7.1f s, cpu %7.1f s\n", espeak.wall, espeak.cpu);
    const Run small = Measure({exe, "--jobs", "1", "--format", "mp3", work + "/short.txt", work + "/short"});
    // The book by chapter, and the book as one file (its pieces side by side).
    struct Case {
        const char* name;
        std::vector<std::string> split;
        Run jobs[2];
    } cases[] = {{"by chapter", {"--split", "chapters"}, {}}, {"one file", {"--split", "none"}, {}}};
    bool failed = false;
    long peakKb = 0;
    for (Case& c : cases) {
        for (int j = 1; j <= 2; ++j) {
            std::vector<std::string> argv = {exe, "--jobs", std::to_string(j)};
            argv.insert(argv.end(), c.split.begin(), c.split.end());
            const std::string out = work + "/" + c.split[1] + std::to_string(j);
            argv.insert(argv.end(), {"--format", "mp3", work + "/book.epub", out});
            Run& r = c.jobs[j - 1];
            r = Measure(argv);
            std::printf("narrix-export --jobs %d, %-10s (MP3): wall %7.1f s, cpu %7.1f s, cpu/wall %.2f, peak RSS %ld MB%s\n",
                        j, c.name, r.wall, r.cpu, r.cpu / r.wall, r.peakKb / 1024, r.status ? " FAILED" : "");
            failed = failed || r.status != 0;
            peakKb = std::max(peakKb, r.peakKb);
            std::system(("rm -rf '" + out + "'").c_str());
        }
    }
    std::printf("ratios:\n");
    for (const Case& c : cases) {
        std::printf("  %s:\n", c.name);
        std::printf("    --jobs 2 cpu/wall:                 %.2f (at least 1.7)\n", c.jobs[1].cpu / c.jobs[1].wall);
        std::printf("    --jobs 2 cpu / --jobs 1 cpu:       %.2f (at most 1.1)\n", c.jobs[1].cpu / c.jobs[0].cpu);
        std::printf("    --jobs 2 wall / espeak-ng -w wall: %.2f (MP3 against one WAV)\n", c.jobs[1].wall / espeak.wall);
        std::printf("    --jobs 1 wall / espeak-ng -w wall: %.2f\n", c.jobs[0].wall / espeak.wall);
    }
    std::printf("  peak RSS over a one-sentence export: +%ld MB (under +64 MB)\n", (peakKb - small.peakKb) / 1024);
    const std::string clean = "rm -rf '" + work + "'";
    return std::system(clean.c_str()) == 0 && !failed ? 0 : 1;
}
