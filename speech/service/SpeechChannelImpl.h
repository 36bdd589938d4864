// One speech channel of the service: its voice settings, its routines and, once it
// has spoken, the two threads that speak its text.
//
// A channel that never speaks is a small record: no thread, no stream, no engine
// call (the voice chooser opens one per voice just to read its settings); the first
// channel only starts the process's one sound server connection in the background.
// The first SpeakText starts two threads that live until the channel is disposed of:
//   - synthesis: cuts the text into segments and synthesizes one whenever less than a
//     few seconds of audio are queued, appending samples and word marks as the engine
//     delivers them (the first chunk reaches playback at once);
//   - playback: opens the audio output, keeps a short stretch of audio queued in it
//     and calls the word routine when a word's first sample is heard (samples written
//     minus the output's latency, which a sound server output reads from the server's
//     own clock), the done routine when everything has been heard. It wakes when the
//     next word is due, so routines follow the playing position closely.
// Each text gets an engine of its own (one worker process speaks it, see
// SpeechWorkerEngine), made when synthesis takes the text up. When that engine fails
// (its worker ends or stops answering, or it cannot speak the voice) the text ends at
// once, as StopSpeech would end it, and the done routine is called; the error is kept
// for GetSpeechInfo(soErrors).
// Pausing at a word holds at the next word start after the sample playing at the
// call: audio already queued past that point is taken back (Rewrite) and written
// again on resume, faded out before the hold and in after it. An output that fails
// (a sound server gone or stalled) is replaced by the silent output for the rest of
// the text. No call from outside waits on the output: Stop and Dispose only flag the
// change and wake the threads, and Dispose lets go of threads that do not end at once.
// Routines run on the playback thread without any lock held. Stop, SpeakText and
// Dispose wait for a routine that is running on another thread to return, so that
// afterwards no routine of the old text runs; called from inside a routine they
// only flag the change and the thread acts on it once the routine returns.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHCHANNELIMPL_H
#define NARRIX_SPEECH_SERVICE_SPEECHCHANNELIMPL_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechVoiceCatalog.h"
#include "speech/service/SpeechSynthesis.h"

class SpeechChannelImpl : public std::enable_shared_from_this<SpeechChannelImpl> {
public:
    // Limits of the values a channel accepts; anything outside is clamped.
    static const Fixed kMinPitch = 0, kMaxPitch = 100 << 16;
    static const Fixed kMinRate = 80 << 16, kMaxRate = 1000 << 16;
    static const Fixed kMinVolume = 0, kMaxVolume = 1 << 16;
    // `v` within [lo, hi]; a Fixed rounded to the nearest whole number (what the
    // engines take). Renderings resolve their values the same way.
    static Fixed Clamp(Fixed v, Fixed lo, Fixed hi) { return v < lo ? lo : v > hi ? hi : v; }
    static int RoundFixed(int64_t v) { return static_cast<int>((v + 32768) >> 16); }

    // Makes the engine that speaks one text.
    typedef std::function<std::unique_ptr<SpeechEngine>()> EngineFactory;

    // `newEngine` makes engines that speak `voice` at `sampleRate`.
    SpeechChannelImpl(SpeechChannel handle, const SpeechVoiceInfo& voice, int sampleRate, EngineFactory newEngine);
    ~SpeechChannelImpl();

    // soPitchBase, soRate, soVolume.
    OSErr GetValue(OSType selector, Fixed& value);
    OSErr SetValue(OSType selector, Fixed value);
    void SetDoneProc(SpeechDoneProcPtr proc);
    void SetWordProc(SpeechWordProcPtr proc);
    // The value handed to the routines as their refCon.
    void SetRefCon(long refCon);
    // Texts given to Speak from now on are speech markup.
    void SetMarkup(bool markup);
    bool Markup();
    // The errors since the last call (soErrors), which it clears.
    void TakeErrors(SpeechErrorInfo& info);

    OSErr Speak(std::shared_ptr<const std::string> text, SpeechAudioOutputFactory factory);
    OSErr Pause(int32_t whereToPause);
    void Continue();
    void Stop();
    void Dispose();

    // On the thread of a running word routine: the index, in the audio of the text
    // being spoken, of the word's first sample; -1 elsewhere. For measurements.
    static int64_t CurrentWordSample();

private:
    // Fades at a pause's hold and at its resume (in seconds).
    static constexpr double kFadeSeconds = 0.005;

    enum PauseRequest {
        kNoPause,
        kPauseNow,
        kPauseAtWord,
        kPauseAtSentence
    };
    struct WordMark {
        int64_t sample;
        unsigned long pos;
        unsigned short len;
    };
    class SegmentSink;
    static const int64_t kNever = std::numeric_limits<int64_t>::max();

    void SynthesisLoop();
    void PlaybackLoop();
    void PlayText(std::unique_lock<std::mutex>& lk, uint64_t gen, std::unique_ptr<SpeechAudioOutput>& output);
    void ResolvePause(SpeechAudioOutput* output);
    bool HoldAt(SpeechAudioOutput* output, int64_t hold);
    double Gain(int64_t sample) const;
    bool StartThreads();
    void ThreadEnded();
    void FireHeardWords(std::unique_lock<std::mutex>& lk, uint64_t gen, int64_t heard);
    void CallDone(std::unique_lock<std::mutex>& lk);
    bool EngineFailed() const { return m_textEngine && m_textEngine->Failed(); }
    void EndFailedText(std::unique_lock<std::mutex>& lk, SpeechAudioOutput* output);
    void ResetText();
    bool Current(uint64_t gen) const { return !m_disposed && m_gen == gen; }
    bool OnOwnThread() const;
    void WaitForRoutine(std::unique_lock<std::mutex>& lk);
    SpeechEngineSettings EngineSettings() const;
    std::unique_ptr<SpeechAudioOutput> OpenOutput(const SpeechAudioOutputFactory& factory) const;

    const SpeechChannel m_handle;
    const std::string m_voice;
    const EngineFactory m_newEngine;
    const int m_sampleRate;

    std::mutex m_lock;                     // guards everything below
    std::condition_variable m_wake;        // new text, audio, room, pause changes
    std::condition_variable m_routineDone; // a routine has returned
    Fixed m_pitch, m_rate, m_volume;
    SpeechDoneProcPtr m_doneProc = nullptr;
    SpeechWordProcPtr m_wordProc = nullptr;
    long m_refCon = 0;
    bool m_markup = false;     // input mode for the next text
    bool m_textMarkup = false; // input mode of m_text
    bool m_disposed = false;
    bool m_routineRunning = false;

    // The text being spoken; each SpeakText, Stop and Dispose starts a new generation.
    uint64_t m_gen = 0;
    std::shared_ptr<const std::string> m_text;
    std::shared_ptr<SpeechEngine> m_textEngine; // m_text's, once synthesis has taken it up
    SpeechAudioOutputFactory m_factory;
    std::deque<int16_t> m_audio; // synthesized, not yet heard; front = sample m_audioBase
    int64_t m_audioBase = 0;
    int64_t m_written = 0;     // samples handed to the output
    int64_t m_heard = 0;       // the sample playing, as the output last said
    int64_t m_synthesized = 0; // samples synthesized
    bool m_synthDone = false;
    std::deque<WordMark> m_words;    // words not yet reported
    std::deque<int64_t> m_sentences; // sentence starts not yet written
    int64_t m_lastMark = 0;
    PauseRequest m_pauseRequest = kNoPause;
    int64_t m_holdAt = kNever;   // playback writes no sample at or after this one
    int64_t m_fadeInAt = kNever; // where playback resumed after a hold
    double m_holdFade = 0;       // samples of the fade before the hold
    unsigned long m_lastWordPos = 0; // of the last word reported
    size_t m_silenceLeft = 0;        // silence that may still be left out at the text's start

    SpeechErrorInfo m_errors = {0, noErr, 0, noErr, 0}; // since the last TakeErrors

    bool m_threadsStarted = false;
    bool m_quitThreads = false; // the threads end (a failed start, or disposal)
    int m_threadsRunning = 0;
    std::condition_variable m_threadEnded;
    std::thread m_synthesis, m_playback;
    std::thread::id m_synthesisId, m_playbackId;
};

#endif
