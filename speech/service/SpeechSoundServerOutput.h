// Audio output to the desktop's sound server (PulseAudio, or PipeWire's PulseAudio
// service) through libpulse's asynchronous API.
//
// One connection (SpeechSoundServer) serves the whole process: a threaded main loop and
// one context, started when the first channel is opened and kept for the life of the
// process, and one playback stream per sample rate, kept corked-free between texts, so that a
// SpeakText sets nothing up. An output that finds every stream of its rate taken (by
// another channel, or by one whose text has just been stopped and that has not let go
// yet) gets a stream of its own rather than silence; one unused stream per rate is kept.
// If the server goes away the next Open connects again.
//
// Nothing here waits on the server. Write only queues samples in this process; the
// stream's write callback (on the main loop's thread) hands them over as the server
// asks. LatencyMicros reads the stream's timing info: what has been written but has
// not yet reached the sink's playing position, which stands still while the sink has
// not started or runs dry. Flush and Rewrite send their requests and return. A server
// that answers nothing for two seconds while audio is queued is given up (Failed),
// as is one whose connection breaks; the first failure of each kind is printed on
// stderr with the server's error.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSOUNDSERVEROUTPUT_H
#define NARRIX_SPEECH_SERVICE_SPEECHSOUNDSERVEROUTPUT_H

#include "speech/service/SpeechSynthesis.h"

struct SpeechServerStream;

class SpeechSoundServerOutput : public SpeechAudioOutput {
public:
    SpeechSoundServerOutput() = default;
    ~SpeechSoundServerOutput() override;

    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    uint64_t LatencyMicros() override;
    void Drain() override;
    void Flush() override;
    bool Rewrite(size_t count, const int16_t* replacement, size_t replacementCount) override;
    bool Failed() override;

    // Starts connecting to the server and opening a stream at `sampleRate` in the
    // background, so that the first text finds them ready. Returns at once.
    static void Prepare(int sampleRate);

private:
    SpeechServerStream* m_stream = nullptr;
};

#endif
