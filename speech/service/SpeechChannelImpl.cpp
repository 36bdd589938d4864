// A speech channel: its values, routines and threads, and the synthesis of its text;
// see SpeechChannelImpl.h. Playback is in SpeechChannelImplPlayback.cpp.
#include "speech/service/SpeechChannelImpl.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "speech/service/SpeechRenderer.h"
#include "speech/service/SpeechSoundServerOutput.h"
#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechWordLocator.h"

namespace {

// Synthesis keeps this much audio queued ahead of playback (in seconds).
const double kAheadSeconds = 3.0;
// Dispose waits this long for the threads to end before it lets go of them.
const std::chrono::milliseconds kJoinPatience(40);

} // namespace

// Receives one segment's audio from the engine and queues it for playback.
class SpeechChannelImpl::SegmentSink : public SpeechEngineSink {
public:
    // The sink keeps references to the segment, the offsets and the locator, so they must outlive
    // it; SynthesisLoop makes one on its stack for each segment. The base is the number of samples
    // queued before the segment, which turns the engine's sample positions into positions in the
    // whole text.
    SegmentSink(SpeechChannelImpl& channel, uint64_t gen, int64_t base, const SpeechTextSegment& segment,
                const std::vector<uint32_t>& charOffsets, SpeechWordLocator& locator)
        : m_channel(channel), m_gen(gen), m_base(base), m_segment(segment), m_charOffsets(charOffsets),
          m_locator(locator)
    {
    }

    // The engine calls this while SynthesisLoop has m_lock released, so it takes the lock itself.
    // False tells the engine that the audio is no longer wanted.
    bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent* events,
                       size_t eventCount) override
    {
        SpeechChannelImpl& c = m_channel;
        std::lock_guard<std::mutex> hold(c.m_lock);
        // Speak, Stop and Dispose raise the generation, and late audio of the old text must not
        // end up in the new text's queue.
        if (!c.Current(m_gen))
            return false;
        if (c.m_synthesized == 0) {
            // The text starts with its first sound (see SpeechRenderer::LeadingSilence).
            const size_t silent = SpeechRenderer::LeadingSilence(samples, count, c.m_silenceLeft);
            samples += silent;
            count -= silent;
            // The allowance is shared by successive calls: if a whole block was silent, nothing
            // has been queued yet and the next block is trimmed with what is left.
            c.m_silenceLeft -= silent;
            m_trimmed += static_cast<int64_t>(silent);
        }
        for (size_t i = 0; i < eventCount; ++i) {
            const SpeechEngineEvent& e = events[i];
            // With base 0, an event at 500 and 200 samples trimmed, the mark lands at 300. An
            // event inside the trimmed silence would come out negative and is raised to the last
            // mark, so word marks never run backwards.
            const int64_t sample = std::max(c.m_lastMark, m_base + e.sample - m_trimmed);
            if (e.kind == SpeechEngineEvent::Sentence) {
                c.m_sentences.push_back(sample);
                continue;
            }
            // Engine positions are 1-based characters of the segment.
            size_t index = e.textPosition > 0 ? static_cast<size_t>(e.textPosition - 1) : 0;
            // Out-of-range engine positions are held to the last offset. The table needs at least
            // one entry, or the subtraction would wrap.
            index = std::min(index, m_charOffsets.size() - 1);
            // A negative length counts as 0. Position 5 with length 3 gives index 4 and last 7,
            // and the bytes between those two offsets are the word.
            const size_t last =
                std::min(index + static_cast<size_t>(std::max(e.textLength, 0)), m_charOffsets.size() - 1);
            size_t pos = 0, len = 0;
            // An event for which no word is found leaves no mark, but its audio is still queued
            // below.
            if (!m_locator.Locate(m_segment.begin + m_charOffsets[index], m_segment, pos, len,
                                  m_segment.begin + m_charOffsets[last]))
                continue;
            // The length is capped at 65535 because the mark stores it in an unsigned short.
            c.m_words.push_back(
                {sample, static_cast<unsigned long>(pos), static_cast<unsigned short>(std::min<size_t>(len, 0xFFFF))});
            c.m_lastMark = sample;
        }
        c.m_audio.insert(c.m_audio.end(), samples, samples + count);
        c.m_synthesized += static_cast<int64_t>(count);
        // Playback may be waiting for audio.
        c.m_wake.notify_all();
        return true;
    }

private:
    SpeechChannelImpl& m_channel;
    const uint64_t m_gen;
    const int64_t m_base;
    const SpeechTextSegment& m_segment;
    const std::vector<uint32_t>& m_charOffsets;
    SpeechWordLocator& m_locator;
    int64_t m_trimmed = 0; // silence left out at the start of the text
};

SpeechChannelImpl::SpeechChannelImpl(SpeechChannel handle, const SpeechVoiceInfo& voice, int sampleRate,
                                     EngineFactory newEngine)
    : m_handle(handle), m_voice(voice.identifier), m_newEngine(std::move(newEngine)),
      m_sampleRate(sampleRate > 0 ? sampleRate : 22050),
      m_pitch(Clamp(voice.pitch, kMinPitch, kMaxPitch)), m_rate(Clamp(voice.rate, kMinRate, kMaxRate)),
      m_volume(Clamp(voice.volume, kMinVolume, kMaxVolume))
{
    // The fade is counted in samples, like the other playback positions.
    m_holdFade = kFadeSeconds * m_sampleRate;
    // The sound server connection and stream are made ready long before the first text.
    SpeechSoundServerOutput::Prepare(m_sampleRate);
}

// Each thread holds a reference to the channel, so the last one may be dropped on either thread.
// Destroying a std::thread that is still joinable would end the program.
SpeechChannelImpl::~SpeechChannelImpl()
{
    // Normally joined or detached by Dispose; a thread cannot join itself.
    if (m_synthesis.joinable())
        m_synthesis.detach();
    if (m_playback.joinable())
        m_playback.detach();
}

OSErr SpeechChannelImpl::GetValue(OSType selector, Fixed& value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    switch (selector) {
    case soPitchBase: value = m_pitch; return noErr;
    case soRate: value = m_rate; return noErr;
    case soVolume: value = m_volume; return noErr;
    default: return siUnknownInfoType;
    }
}

OSErr SpeechChannelImpl::SetValue(OSType selector, Fixed value)
{
    // Takes effect from the next segment synthesized.
    std::lock_guard<std::mutex> hold(m_lock);
    switch (selector) {
    case soPitchBase: m_pitch = Clamp(value, kMinPitch, kMaxPitch); return noErr;
    case soRate: m_rate = Clamp(value, kMinRate, kMaxRate); return noErr;
    case soVolume: m_volume = Clamp(value, kMinVolume, kMaxVolume); return noErr;
    default: return siUnknownInfoType;
    }
}

void SpeechChannelImpl::SetDoneProc(SpeechDoneProcPtr proc)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_doneProc = proc;
}

void SpeechChannelImpl::SetWordProc(SpeechWordProcPtr proc)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_wordProc = proc;
}

void SpeechChannelImpl::SetRefCon(long refCon)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_refCon = refCon;
}

void SpeechChannelImpl::SetMarkup(bool markup)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_markup = markup;
}

bool SpeechChannelImpl::Markup()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_markup;
}

// Reading and resetting under one lock means that an error recorded in between cannot be lost.
void SpeechChannelImpl::TakeErrors(SpeechErrorInfo& info)
{
    std::lock_guard<std::mutex> hold(m_lock);
    info = m_errors;
    m_errors = {0, noErr, 0, noErr, 0};
}

// Takes no lock itself; the caller must hold m_lock so that the values belong together.
SpeechEngineSettings SpeechChannelImpl::EngineSettings() const
{
    SpeechEngineSettings s;
    s.identifier = m_voice;
    s.pitch = RoundFixed(m_pitch);
    s.rate = RoundFixed(m_rate);
    // The factor goes in before rounding, so a volume of 0.5 becomes 50 and does not lose its
    // fraction.
    s.volume = RoundFixed(static_cast<int64_t>(m_volume) * 100);
    return s;
}

bool SpeechChannelImpl::OnOwnThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return m_threadsStarted && (self == m_playbackId || self == m_synthesisId);
}

// A routine that calls back into the channel must not wait for itself to return, so the channel's
// own threads pass straight through. The wait releases the lock, so callers finish their changes
// to the state first.
void SpeechChannelImpl::WaitForRoutine(std::unique_lock<std::mutex>& lk)
{
    if (!OnOwnThread())
        m_routineDone.wait(lk, [this] { return !m_routineRunning; });
}

// Needs m_lock. Callers raise m_gen in the same locked stretch, so neither thread can take the
// emptied state for a continuation of the old text.
void SpeechChannelImpl::ResetText()
{
    m_text.reset();
    m_textEngine.reset();
    m_lastWordPos = 0;
    m_silenceLeft = static_cast<size_t>(SpeechRenderer::kMaxLeadingSilence * m_sampleRate);
    m_audio.clear();
    // Clearing alone would keep the memory of a long text's audio.
    m_audio.shrink_to_fit();
    m_audioBase = 0;
    m_written = m_synthesized = m_heard = 0;
    m_synthDone = false;
    m_words.clear();
    m_sentences.clear();
    m_lastMark = 0;
    m_pauseRequest = kNoPause;
    m_holdAt = kNever;
    m_fadeInAt = kNever;
    m_holdFade = kFadeSeconds * m_sampleRate;
}

void SpeechChannelImpl::ThreadEnded()
{
    std::lock_guard<std::mutex> hold(m_lock);
    --m_threadsRunning;
    m_threadEnded.notify_all();
}

// Under m_lock: starts both threads, or neither.
bool SpeechChannelImpl::StartThreads()
{
    // The copy in each thread keeps the channel alive until that thread ends, even after Dispose
    // has let go of it.
    std::shared_ptr<SpeechChannelImpl> self = shared_from_this();
    m_quitThreads = false;
    try {
        m_playback = std::thread([self] {
            pthread_setname_np(pthread_self(), "narrix-play");
            self->PlaybackLoop();
            self->ThreadEnded();
        });
    } catch (...) {
        return false;
    }
    // The lock is still held, so the new thread cannot reach ThreadEnded and count itself out
    // before it is counted in.
    ++m_threadsRunning;
    try {
        m_synthesis = std::thread([self] {
            pthread_setname_np(pthread_self(), "narrix-synth");
            self->SynthesisLoop();
            self->ThreadEnded();
        });
    } catch (...) {
        // The playback thread is waiting for a text: end it, so that the next
        // SpeakText starts afresh.
        m_quitThreads = true;
        m_wake.notify_all();
        // The playback thread needs the lock to see the flag and to report its end, so joining it
        // with the lock held would never finish. The caller's guard still believes it owns the
        // lock, hence the relock before returning.
        m_lock.unlock();
        m_playback.join();
        m_lock.lock();
        m_quitThreads = false;
        return false;
    }
    ++m_threadsRunning;
    m_playbackId = m_playback.get_id();
    m_synthesisId = m_synthesis.get_id();
    m_threadsStarted = true;
    return true;
}

OSErr SpeechChannelImpl::Speak(std::shared_ptr<const std::string> text, SpeechAudioOutputFactory factory)
{
    std::unique_lock<std::mutex> lk(m_lock);
    if (m_disposed)
        return invalidChannel;
    // The started flag is set only when both threads run, so a failed start is tried again at the
    // next call.
    if (!m_threadsStarted && !StartThreads())
        return synthOpenFailed;
    // Raising the generation, clearing the old state and setting the new text happen under one
    // lock, so the threads see all of it or none.
    ++m_gen;
    ResetText();
    m_text = std::move(text);
    // The markup setting is fixed here for the whole text; a later SetMarkup counts from the next
    // one.
    m_textMarkup = m_markup;
    m_factory = std::move(factory);
    m_wake.notify_all();
    // On return no routine is still running, unless the call came from one of the channel's own
    // threads.
    WaitForRoutine(lk);
    return noErr;
}

OSErr SpeechChannelImpl::Pause(int32_t whereToPause)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (whereToPause < 0 || whereToPause > 2)
        return paramErr;
    if (!m_text || m_holdAt != kNever)
        return noErr; // nothing speaks, or already held
    // This only records the wish: 0 pauses at once, 1 at a word and 2 at a sentence. m_holdAt is
    // not set here.
    m_pauseRequest = whereToPause == 0 ? kPauseNow : whereToPause == 1 ? kPauseAtWord : kPauseAtSentence;
    m_wake.notify_all();
    return noErr;
}

void SpeechChannelImpl::Continue()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pauseRequest = kNoPause;
    // The fade-in starts where the sound was held, so the position is copied before it is cleared.
    // A pause asked for but not yet reached is simply dropped and needs no fade.
    if (m_holdAt != kNever)
        m_fadeInAt = m_holdAt;
    m_holdAt = kNever;
    m_wake.notify_all();
}

void SpeechChannelImpl::Stop()
{
    std::unique_lock<std::mutex> lk(m_lock);
    if (m_disposed)
        return;
    ++m_gen;
    // This leaves no text, and both threads stay for the next Speak.
    ResetText();
    m_wake.notify_all();
    WaitForRoutine(lk);
}

void SpeechChannelImpl::Dispose()
{
    std::unique_lock<std::mutex> lk(m_lock);
    if (m_disposed)
        return;
    m_disposed = true;
    m_quitThreads = true;
    ++m_gen;
    ResetText();
    m_wake.notify_all();
    // The thread ids are read while the lock is held, as StartThreads writes them under it.
    const bool own = OnOwnThread();
    if (!own) {
        WaitForRoutine(lk);
        // The threads end as soon as they see the flag; one held up in its output (a
        // sound server that does not answer) is let go and ends on its own later.
        m_threadEnded.wait_for(lk, kJoinPatience, [this] { return m_threadsRunning == 0; });
    }
    // The count is read before the lock goes. Joining is chosen only when both threads have
    // reported their end, so it cannot hang on a slow output.
    const bool ended = m_threadsRunning == 0;
    lk.unlock();
    // The threads are started once and never replaced, so they can be touched here.
    if (!own && ended) {
        if (m_playback.joinable())
            m_playback.join();
        if (m_synthesis.joinable())
            m_synthesis.join();
    } else {
        // Dispose called from a routine on one of the threads also comes here, since that thread
        // is still running.
        if (m_playback.joinable())
            m_playback.detach();
        if (m_synthesis.joinable())
            m_synthesis.detach();
    }
}

void SpeechChannelImpl::SynthesisLoop()
{
    // At 22050 samples a second this is 66150 samples.
    const int64_t ahead = static_cast<int64_t>(kAheadSeconds * m_sampleRate);
    std::unique_lock<std::mutex> lk(m_lock);
    uint64_t gen = 0;
    std::shared_ptr<const std::string> text;
    std::shared_ptr<SpeechEngine> engine;
    std::unique_ptr<SpeechTextSegmenter> segmenter;
    std::unique_ptr<SpeechWordLocator> locator;
    std::vector<uint32_t> charOffsets;
    for (;;) {
        // Three things wake the loop: quitting, a change of text, or less than the wanted lead
        // between what is synthesized and what is written.
        m_wake.wait(lk, [&] {
            return m_quitThreads || m_gen != gen || (text && !m_synthDone && m_synthesized - m_written < ahead);
        });
        if (m_quitThreads)
            return;
        if (m_gen != gen) {
            gen = m_gen;
            text = m_text;
            // The old text's engine (and the worker it holds) goes; the new text gets its own.
            engine.reset();
            if (text) {
                // Without a factory the engine stays null, and the text is then marked done before
                // any segment is made.
                engine = m_newEngine ? std::shared_ptr<SpeechEngine>(m_newEngine()) : nullptr;
                m_textEngine = engine;
            }
            segmenter.reset(
                text ? new SpeechTextSegmenter(text->data(), text->size(), SpeechTextSegmenter::kMaxBytes, m_textMarkup)
                     : nullptr);
            locator.reset(text ? new SpeechWordLocator(text->data(), text->size()) : nullptr);
            continue;
        }
        SpeechTextSegment segment;
        // The order matters: a segment is taken only while the engine works. Audio already queued
        // stays, and the flag tells playback that no more will come.
        if (!engine || engine->Failed() || !segmenter->Next(segment)) {
            m_synthDone = true;
            m_wake.notify_all();
            continue;
        }
        // Settings are copied for each segment, so a change of pitch, rate or volume is heard from
        // the next one on.
        const SpeechEngineSettings settings = EngineSettings();
        const int64_t base = m_synthesized;
        // The sink locks m_lock, which is not recursive, so holding it here would block this
        // thread for good. It also lets Stop and Pause act while the engine works.
        lk.unlock();
        const std::string utf8 = SpeechTextSegmenter::EngineText(text->data(), segment, charOffsets);
        SegmentSink sink(*this, gen, base, segment, charOffsets, *locator);
        engine->Synthesize(settings, utf8, segment.endsSentence, sink, segment.markup);
        lk.lock();
        // The text may have been replaced during synthesis, and the marks would then belong to
        // another one.
        if (Current(gen)) {
            // A mark the engine placed past the segment's audio belongs at its end.
            for (auto it = m_words.rbegin(); it != m_words.rend() && it->sample > m_synthesized; ++it)
                it->sample = m_synthesized;
            // With 1000 samples queued, a mark at 1040 was moved to 1000. If m_lastMark stayed at
            // 1040, a word of the next segment at 1010 would be pushed back to 1040.
            m_lastMark = std::min(m_lastMark, m_synthesized);
            m_wake.notify_all();
        }
    }
}
