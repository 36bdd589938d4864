// What a probed audio output (ProbedOutput) was told and when: samples written, the
// first write, the latest latency reading and the latest flush. From them, the sample
// the sound server is playing at a given moment, for benchmarks and the soak that
// measure how closely word routines follow what is heard.
#ifndef NARRIX_TESTS_SUPPORT_OUTPUTPROBE_H
#define NARRIX_TESTS_SUPPORT_OUTPUTPROBE_H

#include <chrono>
#include <cstdint>
#include <mutex>

class OutputProbe {
public:
    typedef std::chrono::steady_clock Clock;

    std::mutex lock;
    int rate = 22050;
    int64_t written = 0; // samples of the text the output ends with
    bool gotFirst = false;
    Clock::time_point firstWrite;
    Clock::time_point readAt; // the latest latency reading...
    int64_t readWritten = 0;  // ...the samples written then...
    uint64_t readMicros = 0;  // ...and the latency it gave
    bool flushed = false;
    Clock::time_point flushDone;

    // Forgets the last text: the output opened for a new one at `sampleRate`.
    void Restart(int sampleRate);
    // The sample playing at `t`, from the latest reading (never past what was written).
    double HeardAt(Clock::time_point t);
    int64_t Written();
};

#endif
