// The one espeak-ng engine of the process.
//
// espeak-ng is a global, single-threaded library: every call into it goes through
// this class under one lock. The engine starts lazily on first use (from any thread,
// also during static initialisation before main) and is never torn down, so that a
// speech channel disposed of at process exit still finds it. The voice list is read
// once at start and kept, so listing voices and opening channels cost no engine call.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHENGINE_H
#define NARRIX_SPEECH_SERVICE_SPEECHENGINE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "speech/service/SpeechVoiceCatalog.h"

// A point in the synthesized audio of one Synthesize call.
struct SpeechEngineEvent {
    enum Kind { Word, Sentence } kind;
    int textPosition; // 1-based character index in the text given to Synthesize
    int64_t sample;   // sample index from the start of that call's audio
    int textLength;   // words: how many characters the engine counts to the word
};

// Receives the audio of one Synthesize call, chunk by chunk, on the calling thread
// and with the engine lock held: it must not wait for anything slow.
class SpeechEngineSink {
public:
    virtual ~SpeechEngineSink() = default;
    // False aborts the synthesis.
    virtual bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent* events,
                               size_t eventCount) = 0;
};

struct SpeechEngineSettings {
    std::string identifier; // voice
    int pitch = 50;         // 0..100
    int rate = 175;         // words per minute
    int volume = 100;       // 0..100
};

class SpeechEngine {
public:
    // The engine, started on first call; null when espeak-ng cannot start.
    static SpeechEngine* Instance();

    const SpeechVoiceCatalog& Voices() const { return m_voices; }
    int SampleRate() const { return m_sampleRate; }

    // Speaks `utf8Text` into `sink`. endPause adds the pause that ends a sentence.
    // markup: the text is SSML, its tags control the voice and event positions count
    // every character of the text, tags included. False when the sink aborted or the
    // engine failed.
    bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                    SpeechEngineSink& sink, bool markup = false);

private:
    SpeechEngine() = default;
    bool Start();
    static int OnEngineAudio(short* samples, int count, void* events);

    std::mutex m_lock;
    SpeechVoiceCatalog m_voices;
    int m_sampleRate = 0;
    std::string m_currentVoice;     // the voice loaded into the engine
    SpeechEngineSink* m_sink = nullptr; // the sink of the running Synthesize call
    bool m_aborted = false;
};

#endif
