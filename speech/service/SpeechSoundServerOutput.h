// Audio output to the desktop's sound server (PulseAudio, or PipeWire's PulseAudio
// service) through libpulse's simple API.
//
// The stream asks for a short buffer (about 80 ms) so that the audio heard follows
// the audio written closely: word highlighting and StopSpeech depend on it, and the
// server's default buffer would add about two seconds. Open fails fast where no
// server is reachable; the service then plays to the silent output instead.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSOUNDSERVEROUTPUT_H
#define NARRIX_SPEECH_SERVICE_SPEECHSOUNDSERVEROUTPUT_H

#include "speech/service/SpeechSynthesis.h"

struct pa_simple;

class SpeechSoundServerOutput : public SpeechAudioOutput {
public:
    SpeechSoundServerOutput() = default;
    ~SpeechSoundServerOutput() override;

    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    uint64_t LatencyMicros() override;
    void Drain() override;
    void Flush() override;

private:
    pa_simple* m_stream = nullptr;
};

#endif
