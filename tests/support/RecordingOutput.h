// An audio output that plays nothing but keeps every sample it is given, each text (each
// Open) in a recording of its own, at a pace `speedup` times faster than real time: a test
// can act in the middle of a sentence and then compare what was "played" with a rendering
// of the text it should have been.
#ifndef NARRIX_TESTS_SUPPORT_RECORDINGOUTPUT_H
#define NARRIX_TESTS_SUPPORT_RECORDINGOUTPUT_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "speech/service/SpeechSynthesis.h"

class OutputRecordings {
public:
    // The number of texts opened so far.
    size_t Count();
    // The samples written for text `index` so far.
    std::vector<int16_t> Samples(size_t index);

    // Makes every channel's next text play into a RecordingOutput noting in a new set of
    // recordings, which it returns; SpeechSetAudioOutputFactory({}) ends it.
    static std::shared_ptr<OutputRecordings> Install(unsigned speedup);

private:
    friend class RecordingOutput;
    std::mutex m_lock;
    std::vector<std::vector<int16_t>> m_texts;
};

class RecordingOutput : public SpeechAudioOutput {
public:
    RecordingOutput(std::shared_ptr<OutputRecordings> recordings, unsigned speedup);
    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    uint64_t LatencyMicros() override { return 0; }
    void Drain() override { }
    void Flush() override { }

private:
    std::shared_ptr<OutputRecordings> m_recordings;
    unsigned m_speedup;
    int m_rate = 22050;
    size_t m_index = 0;
};

#endif
