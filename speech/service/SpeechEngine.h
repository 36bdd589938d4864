// What every synthesizer engine of the service offers: its audio with word and sentence
// events, delivered to a sink, for a text and a voice's settings.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHENGINE_H
#define NARRIX_SPEECH_SERVICE_SPEECHENGINE_H

#include <cstddef>
#include <cstdint>
#include <string>

// A point in the synthesized audio of one Synthesize call.
struct SpeechEngineEvent {
    enum Kind {
        Word,
        Sentence
    } kind;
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

// One synthesizer behind the service. Each engine (espeak-ng, flite) is one class behind
// this interface and lists its own voices; they run in a worker process of their own
// (SpeechWorkerServer), and the service's side speaks to them through the same interface
// (SpeechWorkerEngine, one for each text or rendering: see SpeechEngines). The channel,
// the segmenter and the outputs know no engine beyond it. What an engine needs done to
// a text before it reads it (espeak-ng's spaces and stand-ins) it does itself, and its
// events count the characters of the text it was given.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // The rate of the samples Synthesize delivers.
    virtual int SampleRate() const = 0;

    // Speaks `utf8Text` into `sink` with the voice `settings.identifier`. endPause adds
    // the pause that ends a sentence. markup: the text is SSML, its tags control the voice
    // and event positions count every character of the text, tags included. False when
    // the sink aborted or the engine failed (then Failed() is true).
    virtual bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                            SpeechEngineSink& sink, bool markup = false) = 0;

    // True once the engine can speak no more for the text or rendering it serves: its
    // voice could not be loaded, it reported an error, or its worker process ended or
    // stopped answering. It may turn true while no Synthesize call runs (a worker that
    // dies between two segments).
    virtual bool Failed() const { return false; }
};

#endif
