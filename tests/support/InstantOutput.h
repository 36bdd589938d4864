// An audio output that takes every sample at once and plays nothing: speech ends as
// soon as it is synthesized, and word starts can be read quickly (synthesis does not
// depend on the pace of playback).
#ifndef NARRIX_TESTS_SUPPORT_INSTANTOUTPUT_H
#define NARRIX_TESTS_SUPPORT_INSTANTOUTPUT_H

#include <cstddef>
#include <cstdint>

#include "speech/service/SpeechSynthesis.h"

class InstantOutput : public SpeechAudioOutput {
public:
    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    uint64_t LatencyMicros() override;
    void Drain() override;
    void Flush() override;
};

#endif
