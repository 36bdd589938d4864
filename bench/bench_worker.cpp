// Benchmark of the engines' worker process against the same engines in this process,
// measured in the same run:
//   - synthesis throughput (times real time) of espeak-ng and of flite (slt), a text
//     cut and rendered as an export renders it (SpeechRenderer), through the worker
//     (SpeechWorkerEngine) and in this process (SpeechEspeakEngine, SpeechFliteEngine),
//     in short rounds, each rendering the text both ways one after the other: the median
//     of the rounds' ratios worker / in-process (a load spike on this shared machine
//     spoils one round, not the figure);
//   - the first audio of a call (a short segment): request to first samples back;
//   - the worker's start (spawn until its engines are ready), the voice list through a
//     new worker against the same list read in this process (what the voice gathering
//     after the window is shown waits for), and the worker's resident memory once it has
//     spoken with espeak-ng and with flite, against what loading the same engines costs
//     this process.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchApp.h"
#include "speech/service/SpeechEspeakEngine.h"
#include "speech/service/SpeechFliteEngine.h"
#include "speech/service/SpeechRenderer.h"
#include "speech/service/SpeechVoiceCatalog.h"
#include "speech/service/SpeechWorker.h"
#include "speech/service/SpeechWorkerEngine.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

using bench::Median;

std::string Text(size_t bytes)
{
    return bench::LongText(bytes).utf8_string();
}

// CPU seconds a process has used (from /proc).
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/stat");
    std::string field;
    std::getline(in, field, ')'); // past the command's name
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i)
        if (i == 14)
            utime = std::atof(field.c_str());
        else if (i == 15)
            stime = std::atof(field.c_str());
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process, in MB (from /proc).
double ResidentMb(pid_t pid)
{
    std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        std::getline(in, key);
    }
    return 0;
}

class Counter : public SpeechRenderSink {
public:
    bool Begin(int rate) override
    {
        this->rate = rate;
        return true;
    }
    bool Write(const int16_t*, size_t count) override
    {
        samples += count;
        return true;
    }
    int rate = 0;
    size_t samples = 0;
};

// Times real time of rendering `text` with `engine`.
double Speed(SpeechEngine& engine, const std::string& voice, const std::string& text)
{
    SpeechEngineSettings settings;
    settings.identifier = voice;
    Counter counter;
    const Clock::time_point start = Clock::now();
    SpeechRenderer(engine, settings).Render(text.data(), text.size(), counter, nullptr);
    const double took = Seconds(Clock::now() - start);
    return counter.rate ? static_cast<double>(counter.samples) / counter.rate / took : 0;
}

// Milliseconds from a call to its first samples.
class FirstSamples : public SpeechEngineSink {
public:
    bool OnSynthesized(const int16_t*, size_t count, const SpeechEngineEvent*, size_t) override
    {
        if (count && !got) {
            got = true;
            at = Clock::now();
        }
        return true;
    }
    bool got = false;
    Clock::time_point at;
};

double FirstMs(SpeechEngine& engine, const std::string& voice)
{
    SpeechEngineSettings settings;
    settings.identifier = voice;
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        FirstSamples first;
        const Clock::time_point start = Clock::now();
        engine.Synthesize(settings, "Hello there, reader. The first samples come at once.", true, first);
        ms.push_back(std::chrono::duration<double, std::milli>(first.at - start).count());
    }
    return Median(ms);
}

struct Engine {
    const char* label;
    OSType creator;
    const char* voice;
    SpeechEngine* inProcess;
    size_t bytes;
};

} // namespace

int main()
{
    // The worker first, before this process loads any engine: its start and memory.
    std::vector<double> starts, lists;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point t0 = Clock::now();
        std::shared_ptr<SpeechWorker> w = SpeechWorker::Start();
        if (!w || !w->WaitReady()) {
            std::fprintf(stderr, "bench_worker: the worker did not start\n");
            return 1;
        }
        starts.push_back(Seconds(Clock::now() - t0) * 1000);
        std::vector<SpeechVoiceInfo> voices;
        w->ListVoices(voices);
        lists.push_back(Seconds(Clock::now() - t0) * 1000);
    }
    // The same list in this process (once: the engines stay loaded).
    const double before = ResidentMb(0);
    const Clock::time_point listed0 = Clock::now();
    const size_t espeakVoices = SpeechEspeakEngine::ListVoices().size();
    const size_t fliteVoices = SpeechFliteEngine::Instance() ? SpeechFliteEngine::Instance()->Voices().size() : 0;
    const double listedHere = Seconds(Clock::now() - listed0) * 1000;
    SpeechWorkerEngine espeakWorker(SpeechVoiceCatalog::kCreator, 22050);
    SpeechWorkerEngine fliteWorker(SpeechFliteEngine::kCreator, SpeechFliteEngine::kSampleRate);
    SpeechEspeakEngine* espeak = SpeechEspeakEngine::Instance();
    SpeechFliteEngine* flite = SpeechFliteEngine::Instance();
    if (!espeak) {
        std::fprintf(stderr, "bench_worker: espeak-ng did not start\n");
        return 1;
    }
    // A round of each takes about half a second.
    std::vector<Engine> engines = {{"espeak-ng gmw/en", SpeechVoiceCatalog::kCreator, "gmw/en", espeak, 6000}};
    if (flite)
        engines.push_back({"flite cmu_us_slt", SpeechFliteEngine::kCreator, "cmu_us_slt", flite, 300});
    const char* roundsVariable = std::getenv("BENCH_WORKER_ROUNDS");
    const int rounds = roundsVariable ? std::atoi(roundsVariable) : 15;

    std::printf("Synthesis throughput, times real time (medians of %d rounds):\n", rounds);
    for (const Engine& e : engines) {
        SpeechEngine& worker = e.creator == SpeechFliteEngine::kCreator ? static_cast<SpeechEngine&>(fliteWorker)
                                                                         : espeakWorker;
        const std::string text = Text(e.bytes);
        Speed(worker, e.voice, Text(2000)); // both warmed up: voice loaded, pages in
        Speed(*e.inProcess, e.voice, Text(2000));
        std::vector<double> through, inside, ratio;
        double workerCpu = 0, ownCpu = 0, insideCpu = 0;
        const pid_t pid = static_cast<SpeechWorkerEngine&>(worker).WorkerPid();
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                // Which goes first alternates.
                const bool viaWorker = (k == 0) == (round % 2 == 0);
                const double own0 = CpuSeconds(0), worker0 = CpuSeconds(pid);
                const double speed = Speed(viaWorker ? worker : *e.inProcess, e.voice, text);
                const double own = CpuSeconds(0) - own0, workerOwn = CpuSeconds(pid) - worker0;
                if (viaWorker) {
                    through.push_back(speed);
                    ownCpu += own;
                    workerCpu += workerOwn;
                } else {
                    inside.push_back(speed);
                    insideCpu += own;
                }
            }
            ratio.push_back(through.back() / inside.back());
        }
        std::printf("  %-18s %5zu bytes: worker %8.1fx  in this process %8.1fx  ratio worker/in-process %.3f\n",
                    e.label, e.bytes, Median(through), Median(inside), Median(ratio));
        std::printf("  %-18s CPU time: worker %.2f s + this process %.2f s, in this process %.2f s\n", "", workerCpu,
                    ownCpu, insideCpu);
    }
    std::printf("A call's first samples (a short sentence), median of 20:\n");
    for (const Engine& e : engines) {
        SpeechEngine& worker = e.creator == SpeechFliteEngine::kCreator ? static_cast<SpeechEngine&>(fliteWorker)
                                                                         : espeakWorker;
        const double through = FirstMs(worker, e.voice), inside = FirstMs(*e.inProcess, e.voice);
        std::printf("  %-18s worker %6.2f ms  in this process %6.2f ms  added %+.2f ms\n", e.label, through, inside,
                    through - inside);
    }
    const double loaded = ResidentMb(0);
    std::printf("The worker process:\n");
    std::printf("  start until its engines are ready: median %.1f ms (of %zu)\n", Median(starts), starts.size());
    std::printf("  start and the voice list: median %.1f ms; the same %zu voices listed in this process: %.1f ms\n",
                Median(lists), espeakVoices + fliteVoices, listedHere);
    std::printf("  resident memory after speaking with %s: %.1f MB\n", flite ? "espeak-ng and flite" : "espeak-ng",
                ResidentMb(espeakWorker.WorkerPid()));
    std::printf("  the same engines loaded in this process add %.1f MB to it (%.1f -> %.1f MB)\n", loaded - before,
                before, loaded);
    return 0;
}
