// The flite engine of the process: Debian's flite voices, built from recordings
// (cmu_us_slt, rms, awb, kal16 and kal), beside espeak-ng's.
//
// flite is loaded at run time: where its libraries are not installed the engine is
// simply absent (Instance() is null) and the service lists espeak-ng's voices alone. A
// voice's own library (megabytes of data) is opened when the voice first speaks.
// Like espeak-ng, flite is not made for several threads: every call into it goes through
// this class under one lock. A text is synthesized one segment (a sentence or so, as the
// channel hands them over) at a time; flite reports the words of each utterance with
// their tokens, which are found again in the text, and their timing from the end times
// of their segments (phones). Since flite makes a whole utterance before any of its
// audio, a segment goes in a sentence at a time, its first piece cut at a clause.
//
// Settings take the same scales as espeak-ng's: pitch 0..100 (50 is the voice's own,
// each 50 up doubles the pitch), words per minute (175 is the voice's own pace), volume
// 0..100 (samples scaled). Every voice is delivered at 16 kHz; kal's 8 kHz diphones are
// doubled in rate.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHFLITEENGINE_H
#define NARRIX_SPEECH_SERVICE_SPEECHFLITEENGINE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"

class SpeechFliteEngine : public SpeechEngine {
public:
    static constexpr OSType kCreator = 0x666C7465; // 'flte'
    static constexpr int kSampleRate = 16000;

    // The engine, loaded on first call; null when flite or none of its voices is
    // installed.
    static SpeechFliteEngine* Instance();

    // The installed voices, with their VoiceSpec ('flte', FNV-1a of the identifier),
    // names such as "English (America) slt — flite" and their own settings.
    const std::vector<SpeechVoiceInfo>& Voices() const { return m_voices; }
    int SampleRate() const override { return kSampleRate; }

    // Speaks `utf8Text` into `sink`; word events carry the 1-based character position
    // and the character length of each spoken token of the text. flite reads no markup:
    // with `markup` its tags are silenced (blanked, so that positions stay those of the
    // text) and the named entities read as their characters. False when the sink aborted
    // or the voice is unknown.
    bool Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                    SpeechEngineSink& sink, bool markup = false) override;

private:
    struct Library;
    struct Voice;

    SpeechFliteEngine();
    ~SpeechFliteEngine() override;
    bool Load();
    // Speaks one piece of a text; `charBase` characters of the text come before it and
    // `sampleBase` samples of its audio, which grows by the piece's.
    bool SpeakPiece(Voice& voice, const std::string& text, int charBase, double gain, int64_t& sampleBase,
                    SpeechEngineSink& sink);

    std::mutex m_lock;
    std::unique_ptr<Library> m_lib;
    std::vector<std::unique_ptr<Voice>> m_loaded;
    std::vector<SpeechVoiceInfo> m_voices;
};

#endif
