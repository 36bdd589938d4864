// An audio output that plays nothing but keeps real-time pace.
//
// Used where no sound server is reachable: it consumes samples as a sound card
// would, by the clock, so that word and done routines still come when the words
// would have been heard. It behaves like a device with a short buffer: Write blocks
// while more than the buffer is queued, LatencyMicros is the queued audio.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSILENTOUTPUT_H
#define NARRIX_SPEECH_SERVICE_SPEECHSILENTOUTPUT_H

#include <chrono>
#include <mutex>

#include "speech/service/SpeechSynthesis.h"

class SpeechSilentOutput : public SpeechAudioOutput {
public:
    explicit SpeechSilentOutput(uint64_t bufferMicros = 60000);

    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    uint64_t LatencyMicros() override;
    void Drain() override;
    void Flush() override;

private:
    typedef std::chrono::steady_clock Clock;
    // Advances the play position by the time passed; under m_lock.
    void Advance();
    double QueuedSamples() const { return m_written - m_played; }

    std::mutex m_lock;
    uint64_t m_bufferMicros;
    int m_rate = 22050;
    double m_written = 0; // samples written
    double m_played = 0;  // samples the clock has consumed
    Clock::time_point m_last;
};

#endif
