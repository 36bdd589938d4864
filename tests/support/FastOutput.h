// An audio output that plays nothing but keeps a pace `speedup` times faster than real
// time: texts end (and their done notifications arrive) quickly, yet pauses and stops
// still meet speech under way.
#ifndef NARRIX_TESTS_SUPPORT_FASTOUTPUT_H
#define NARRIX_TESTS_SUPPORT_FASTOUTPUT_H

#include <cstddef>
#include <cstdint>

#include "speech/service/SpeechSynthesis.h"

class FastOutput : public SpeechAudioOutput {
public:
    explicit FastOutput(unsigned speedup = 40) : m_speedup(speedup) { }
    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    uint64_t LatencyMicros() override;
    void Drain() override;
    void Flush() override;

private:
    unsigned m_speedup;
    int m_rate = 22050;
};

#endif
