// The one espeak-ng engine of the worker process (SpeechWorkerServer; the service's
// tests use it in their own process too).
//
// espeak-ng is a global, single-threaded library: every call into it goes through
// this class under one lock. The engine starts lazily on first use and is never torn
// down. The voice list is read apart from the start (ListVoices), which needs no engine
// and touches no locale. Its start sets the process's character type locale to a UTF-8
// one. The text it is given is first prepared as it needs (SpeechEspeakText).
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

    // The voices, as espeak-ng lists them (VoiceSpec not yet given), without starting
    // the engine.
    static std::vector<SpeechVoiceInfo> ListVoices();
    int SampleRate() const override { return m_sampleRate; }

    // The library's version ("1.51"), once started.
    const std::string& Version() const { return m_version; }

    // Speaks `utf8Text` into `sink`, prepared as the engine needs it (SpeechEspeakText);
    // event positions count the characters of `utf8Text`. endPause adds the pause that
    // ends a sentence. markup: the text is SSML, its tags control the voice and event
    // positions count every character of the text, tags included. False when the sink
    // aborted or the engine failed (the voice could not be loaded, or the engine
    // reported an error).
    bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                    SpeechEngineSink& sink, bool markup = false) override;
    // The same without the preparation: the engine reads `utf8Text` exactly as given.
    // Only for probing the engine itself (a text it fails on may end the process).
    bool SynthesizeAsGiven(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                           SpeechEngineSink& sink, bool markup = false);

private:
    SpeechEspeakEngine() = default;
    bool Start();
    static int OnEngineAudio(short* samples, int count, void* events);
    bool Speak(const SpeechEngineSettings& settings, const std::string& text, bool endPause, SpeechEngineSink& sink,
               bool markup, const std::vector<uint32_t>* fromChars);

    std::mutex m_lock;
    int m_sampleRate = 0;
    std::string m_currentVoice;         // the voice loaded into the engine
    std::string m_version;
    SpeechEngineSink* m_sink = nullptr;                // the sink of the running Synthesize call
    const std::vector<uint32_t>* m_fromChars = nullptr; // its way back to the text given
    bool m_aborted = false;
};

#endif
