// The one espeak-ng engine of the process.
//
// espeak-ng is a global, single-threaded library: every call into it goes through
// this class under one lock. The engine starts lazily on first use (from any thread,
// also during static initialisation before main) and is never torn down, so that a
// speech channel disposed of at process exit still finds it. The voice list is read
// apart from the start (ListVoices), which needs no engine and touches no locale, so
// that it can be read on a thread of its own while the program starts. The one part of
// the start that changes the whole process, the character type locale, can be done
// first on the main thread (Prepare), so that the start may run on any thread.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHESPEAKENGINE_H
#define NARRIX_SPEECH_SERVICE_SPEECHESPEAKENGINE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"

class SpeechEspeakEngine : public SpeechEngine {
public:
    // The engine, started on first call; null when espeak-ng cannot start.
    static SpeechEspeakEngine* Instance();
    // Sets the process's character type locale, on the calling thread, to the one the
    // engine's start sets (espeak-ng calls setlocale(LC_CTYPE, "C.UTF-8")). The C
    // library takes a change to the locale already in force as no change at all: after
    // this, the engine may start on a thread of its own while another reads the locale.
    static void Prepare();

    // The voices, as espeak-ng lists them (VoiceSpec not yet given), without starting
    // the engine.
    static std::vector<SpeechVoiceInfo> ListVoices();
    int SampleRate() const override { return m_sampleRate; }

    // Speaks `utf8Text` into `sink`. endPause adds the pause that ends a sentence.
    // markup: the text is SSML, its tags control the voice and event positions count
    // every character of the text, tags included. False when the sink aborted or the
    // engine failed.
    bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                    SpeechEngineSink& sink, bool markup = false) override;
    // Every rule, for every voice.
    int SpacingRules(const SpeechEngineSettings& settings) const override;

private:
    SpeechEspeakEngine() = default;
    bool Start();
    static int OnEngineAudio(short* samples, int count, void* events);

    std::mutex m_lock;
    int m_sampleRate = 0;
    std::string m_currentVoice;         // the voice loaded into the engine
    SpeechEngineSink* m_sink = nullptr; // the sink of the running Synthesize call
    bool m_aborted = false;
};

#endif
