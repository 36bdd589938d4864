// A speech channel's synthesis and playback; see SpeechChannelImpl.h.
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
// Playback writes chunks of this length...
const double kChunkSeconds = 0.010;
// ...while less than this much audio is queued in the output (in microseconds).
const uint64_t kQueuedMicros = 60000;
// How often playback looks at the output's clock at the longest.
const std::chrono::microseconds kPoll(5000);
// An output whose latency does not move for this long at the end of a text has
// stopped playing: the text is taken as heard.
const std::chrono::milliseconds kStall(2000);
// Fades at a pause's hold and at its resume (in seconds).
const double kFadeSeconds = 0.005;
// While paused, playback looks whether the text's engine has failed this often.
const std::chrono::milliseconds kPausedPoll(100);
// Dispose waits this long for the threads to end before it lets go of them.
const std::chrono::milliseconds kJoinPatience(40);

thread_local int64_t t_currentWordSample = -1;

} // namespace

// Receives one segment's audio from the engine and queues it for playback.
class SpeechChannelImpl::SegmentSink : public SpeechEngineSink {
public:
    SegmentSink(SpeechChannelImpl& channel, uint64_t gen, int64_t base, const SpeechTextSegment& segment,
                const std::vector<uint32_t>& charOffsets, SpeechWordLocator& locator)
        : m_channel(channel), m_gen(gen), m_base(base), m_segment(segment), m_charOffsets(charOffsets),
          m_locator(locator)
    {
    }

    bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent* events,
                       size_t eventCount) override
    {
        SpeechChannelImpl& c = m_channel;
        std::lock_guard<std::mutex> hold(c.m_lock);
        if (!c.Current(m_gen))
            return false;
        if (c.m_synthesized == 0) {
            // The text starts with its first sound (see SpeechRenderer::LeadingSilence).
            const size_t silent = SpeechRenderer::LeadingSilence(samples, count, c.m_silenceLeft);
            samples += silent;
            count -= silent;
            c.m_silenceLeft -= silent;
            m_trimmed += static_cast<int64_t>(silent);
        }
        for (size_t i = 0; i < eventCount; ++i) {
            const SpeechEngineEvent& e = events[i];
            const int64_t sample = std::max(c.m_lastMark, m_base + e.sample - m_trimmed);
            if (e.kind == SpeechEngineEvent::Sentence) {
                c.m_sentences.push_back(sample);
                continue;
            }
            // Engine positions are 1-based characters of the segment.
            size_t index = e.textPosition > 0 ? static_cast<size_t>(e.textPosition - 1) : 0;
            index = std::min(index, m_charOffsets.size() - 1);
            const size_t last =
                std::min(index + static_cast<size_t>(std::max(e.textLength, 0)), m_charOffsets.size() - 1);
            size_t pos = 0, len = 0;
            if (!m_locator.Locate(m_segment.begin + m_charOffsets[index], m_segment, pos, len,
                                  m_segment.begin + m_charOffsets[last]))
                continue;
            c.m_words.push_back(
                {sample, static_cast<unsigned long>(pos), static_cast<unsigned short>(std::min<size_t>(len, 0xFFFF))});
            c.m_lastMark = sample;
        }
        c.m_audio.insert(c.m_audio.end(), samples, samples + count);
        c.m_synthesized += static_cast<int64_t>(count);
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
    m_holdFade = kFadeSeconds * m_sampleRate;
    // The sound server connection and stream are made ready long before the first text.
    SpeechSoundServerOutput::Prepare(m_sampleRate);
}

SpeechChannelImpl::~SpeechChannelImpl()
{
    // Normally joined or detached by Dispose; a thread cannot join itself.
    if (m_synthesis.joinable())
        m_synthesis.detach();
    if (m_playback.joinable())
        m_playback.detach();
}

int64_t SpeechChannelImpl::CurrentWordSample()
{
    return t_currentWordSample;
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

void SpeechChannelImpl::TakeErrors(SpeechErrorInfo& info)
{
    std::lock_guard<std::mutex> hold(m_lock);
    info = m_errors;
    m_errors = {0, noErr, 0, noErr, 0};
}

SpeechEngineSettings SpeechChannelImpl::EngineSettings() const
{
    SpeechEngineSettings s;
    s.identifier = m_voice;
    s.pitch = RoundFixed(m_pitch);
    s.rate = RoundFixed(m_rate);
    s.volume = RoundFixed(static_cast<int64_t>(m_volume) * 100);
    return s;
}

bool SpeechChannelImpl::OnOwnThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return m_threadsStarted && (self == m_playbackId || self == m_synthesisId);
}

void SpeechChannelImpl::WaitForRoutine(std::unique_lock<std::mutex>& lk)
{
    if (!OnOwnThread())
        m_routineDone.wait(lk, [this] { return !m_routineRunning; });
}

void SpeechChannelImpl::ResetText()
{
    m_text.reset();
    m_textEngine.reset();
    m_lastWordPos = 0;
    m_silenceLeft = static_cast<size_t>(SpeechRenderer::kMaxLeadingSilence * m_sampleRate);
    m_audio.clear();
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
    if (!m_threadsStarted && !StartThreads())
        return synthOpenFailed;
    ++m_gen;
    ResetText();
    m_text = std::move(text);
    m_textMarkup = m_markup;
    m_factory = std::move(factory);
    m_wake.notify_all();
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
    m_pauseRequest = whereToPause == 0 ? kPauseNow : whereToPause == 1 ? kPauseAtWord : kPauseAtSentence;
    m_wake.notify_all();
    return noErr;
}

void SpeechChannelImpl::Continue()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pauseRequest = kNoPause;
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
    const bool own = OnOwnThread();
    if (!own) {
        WaitForRoutine(lk);
        // The threads end as soon as they see the flag; one held up in its output (a
        // sound server that does not answer) is let go and ends on its own later.
        m_threadEnded.wait_for(lk, kJoinPatience, [this] { return m_threadsRunning == 0; });
    }
    const bool ended = m_threadsRunning == 0;
    lk.unlock();
    // The threads are started once and never replaced, so they can be touched here.
    if (!own && ended) {
        if (m_playback.joinable())
            m_playback.join();
        if (m_synthesis.joinable())
            m_synthesis.join();
    } else {
        if (m_playback.joinable())
            m_playback.detach();
        if (m_synthesis.joinable())
            m_synthesis.detach();
    }
}

void SpeechChannelImpl::SynthesisLoop()
{
    const int64_t ahead = static_cast<int64_t>(kAheadSeconds * m_sampleRate);
    std::unique_lock<std::mutex> lk(m_lock);
    uint64_t gen = 0;
    std::shared_ptr<const std::string> text;
    std::shared_ptr<SpeechEngine> engine;
    std::unique_ptr<SpeechTextSegmenter> segmenter;
    std::unique_ptr<SpeechWordLocator> locator;
    std::vector<uint32_t> charOffsets;
    for (;;) {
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
        if (!engine || engine->Failed() || !segmenter->Next(segment)) {
            m_synthDone = true;
            m_wake.notify_all();
            continue;
        }
        const SpeechEngineSettings settings = EngineSettings();
        const int64_t base = m_synthesized;
        lk.unlock();
        const std::string utf8 = SpeechTextSegmenter::EngineText(text->data(), segment, charOffsets);
        SegmentSink sink(*this, gen, base, segment, charOffsets, *locator);
        engine->Synthesize(settings, utf8, segment.endsSentence, sink, segment.markup);
        lk.lock();
        if (Current(gen)) {
            // A mark the engine placed past the segment's audio belongs at its end.
            for (auto it = m_words.rbegin(); it != m_words.rend() && it->sample > m_synthesized; ++it)
                it->sample = m_synthesized;
            m_lastMark = std::min(m_lastMark, m_synthesized);
            m_wake.notify_all();
        }
    }
}

std::unique_ptr<SpeechAudioOutput> SpeechChannelImpl::OpenOutput(const SpeechAudioOutputFactory& factory) const
{
    std::unique_ptr<SpeechAudioOutput> out = factory ? factory() : SpeechNewSoundServerOutput();
    if (out && out->Open(m_sampleRate))
        return out;
    out = SpeechNewSilentOutput();
    out->Open(m_sampleRate);
    return out;
}

void SpeechChannelImpl::PlaybackLoop()
{
    std::unique_lock<std::mutex> lk(m_lock);
    uint64_t played = 0;
    for (;;) {
        m_wake.wait(lk, [&] { return m_quitThreads || (m_text && m_gen != played); });
        if (m_quitThreads)
            return;
        const uint64_t gen = m_gen;
        played = gen;
        const SpeechAudioOutputFactory factory = m_factory;
        lk.unlock();
        std::unique_ptr<SpeechAudioOutput> out = OpenOutput(factory);
        lk.lock();
        PlayText(lk, gen, out);
        lk.unlock();
        out.reset();
        lk.lock();
    }
}

// The gain of `sample` as written: fading out before a hold, in after a resume.
double SpeechChannelImpl::Gain(int64_t sample) const
{
    const double fade = kFadeSeconds * m_sampleRate;
    double gain = 1.0;
    if (m_holdAt != kNever && sample < m_holdAt && m_holdAt - sample <= m_holdFade)
        gain = static_cast<double>(m_holdAt - sample - 1) / m_holdFade;
    if (m_fadeInAt != kNever && sample >= m_fadeInAt && sample - m_fadeInAt < fade)
        gain *= static_cast<double>(sample - m_fadeInAt + 1) / fade;
    return gain;
}

// Holds playback at sample `hold`. Audio up to it that is still to be written is
// faded as it is written; audio already written past the start of the fade is taken
// back from the output and replaced by the faded stretch, with a shorter fade where
// the output may be playing the start of the longer one already. False when the
// output could not take it back.
bool SpeechChannelImpl::HoldAt(SpeechAudioOutput* output, int64_t hold)
{
    const double full = kFadeSeconds * m_sampleRate;
    for (const double fade : {full, full / 5}) {
        const int64_t cut = std::max(hold - static_cast<int64_t>(fade), std::max(m_heard + 1, m_audioBase));
        if (cut >= m_written) {
            m_holdAt = hold;
            m_holdFade = fade;
            return true;
        }
        if (hold > m_synthesized || cut > hold)
            return false;
        const int64_t previousHold = m_holdAt;
        const double previousFade = m_holdFade;
        m_holdAt = hold;
        m_holdFade = fade;
        std::vector<int16_t> tail(static_cast<size_t>(hold - cut));
        for (int64_t i = cut; i < hold; ++i)
            tail[static_cast<size_t>(i - cut)] =
                static_cast<int16_t>(m_audio[static_cast<size_t>(i - m_audioBase)] * Gain(i));
        if (output->Rewrite(static_cast<size_t>(m_written - cut), tail.data(), tail.size())) {
            m_written = hold;
            return true;
        }
        m_holdAt = previousHold;
        m_holdFade = previousFade;
    }
    return false;
}

void SpeechChannelImpl::ResolvePause(SpeechAudioOutput* output)
{
    if (m_pauseRequest == kNoPause)
        return;
    const int64_t fade = static_cast<int64_t>(kFadeSeconds * m_sampleRate);
    // The places where speech may hold, in order: the next word (or sentence) start
    // after the sample playing, else the next one that can still be reached.
    std::vector<int64_t> places;
    if (m_pauseRequest == kPauseNow) {
        places.push_back(m_heard + fade);
        places.push_back(m_written + fade);
    } else if (m_pauseRequest == kPauseAtWord) {
        for (const WordMark& w : m_words)
            if (w.sample > m_heard)
                places.push_back(w.sample);
    } else {
        for (int64_t s : m_sentences)
            if (s > m_heard)
                places.push_back(s);
    }
    if (m_synthDone)
        places.push_back(m_synthesized);
    for (int64_t place : places)
        if (place > m_heard && HoldAt(output, place)) {
            m_pauseRequest = kNoPause;
            return;
        }
    // None reachable yet: tried again as playback goes on and synthesis adds marks.
}

void SpeechChannelImpl::FireHeardWords(std::unique_lock<std::mutex>& lk, uint64_t gen, int64_t heard)
{
    while (!m_sentences.empty() && m_sentences.front() < heard)
        m_sentences.pop_front();
    while (Current(gen) && !m_words.empty() && m_words.front().sample < heard) {
        const WordMark word = m_words.front();
        m_words.pop_front();
        m_lastWordPos = word.pos;
        const SpeechWordProcPtr proc = m_wordProc;
        const long refCon = m_refCon;
        if (!proc)
            continue;
        m_routineRunning = true;
        t_currentWordSample = word.sample;
        lk.unlock();
        proc(m_handle, refCon, word.pos, word.len);
        lk.lock();
        t_currentWordSample = -1;
        m_routineRunning = false;
        m_routineDone.notify_all();
    }
}

// Under m_lock, the text just ended: calls the done routine, if there is one.
void SpeechChannelImpl::CallDone(std::unique_lock<std::mutex>& lk)
{
    const SpeechDoneProcPtr done = m_doneProc;
    const long refCon = m_refCon;
    if (!done)
        return;
    m_routineRunning = true;
    lk.unlock();
    done(m_handle, refCon);
    lk.lock();
    m_routineRunning = false;
    m_routineDone.notify_all();
}

// Under m_lock: the text's engine has failed. The text ends as StopSpeech ends it — what
// the output holds is dropped at once — and the done routine tells whoever waits for it.
void SpeechChannelImpl::EndFailedText(std::unique_lock<std::mutex>& lk, SpeechAudioOutput* output)
{
    if (m_errors.count++ == 0) {
        m_errors.oldest = synthFailed;
        m_errors.oldPos = static_cast<long>(m_lastWordPos);
    }
    m_errors.newest = synthFailed;
    m_errors.newPos = static_cast<long>(m_lastWordPos);
    ++m_gen;
    const uint64_t ended = m_gen;
    ResetText();
    m_wake.notify_all();
    lk.unlock();
    output->Flush();
    lk.lock();
    // Unless a StopSpeech, SpeakText or disposal came meanwhile.
    if (!m_disposed && m_gen == ended)
        CallDone(lk);
}

void SpeechChannelImpl::PlayText(std::unique_lock<std::mutex>& lk, uint64_t gen,
                                 std::unique_ptr<SpeechAudioOutput>& output)
{
    SpeechAudioOutput* outp = output.get();
    typedef std::chrono::steady_clock Clock;
    const size_t chunkSamples = static_cast<size_t>(kChunkSeconds * m_sampleRate);
    std::vector<int16_t> chunk;
    uint64_t lastLatency = ~uint64_t(0);
    Clock::time_point latencySince = Clock::now();
    bool drainAsked = false;
    for (;;) {
        if (!Current(gen)) {
            lk.unlock();
            outp->Flush();
            lk.lock();
            return;
        }
        lk.unlock();
        if (outp->Failed()) {
            // The sound server went away or stopped answering: the text goes on to its
            // end in silence, at the pace of speech, so that words and the end still
            // come on time.
            std::unique_ptr<SpeechAudioOutput> silent = SpeechNewSilentOutput();
            if (silent->Open(m_sampleRate)) {
                output = std::move(silent);
                outp = output.get();
                drainAsked = false;
            }
        }
        const uint64_t latency = outp->LatencyMicros();
        lk.lock();
        if (!Current(gen))
            continue;
        if (EngineFailed()) {
            EndFailedText(lk, outp);
            return;
        }
        const int64_t pending = static_cast<int64_t>(static_cast<double>(latency) * m_sampleRate / 1e6);
        m_heard = std::max<int64_t>(0, m_written - pending);
        FireHeardWords(lk, gen, m_heard);
        if (!Current(gen))
            continue;
        ResolvePause(outp);
        // Audio that has been heard is not needed again.
        const int64_t keepFrom = std::min(m_heard, m_written) - static_cast<int64_t>(kFadeSeconds * m_sampleRate);
        if (keepFrom > m_audioBase) {
            m_audio.erase(m_audio.begin(), m_audio.begin() + static_cast<std::ptrdiff_t>(keepFrom - m_audioBase));
            m_audioBase = keepFrom;
        }

        const int64_t limit = std::min(m_synthesized, m_holdAt);
        if (m_written < limit && latency < kQueuedMicros) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(limit - m_written, chunkSamples));
            chunk.resize(n);
            const auto from = m_audio.begin() + static_cast<std::ptrdiff_t>(m_written - m_audioBase);
            std::copy(from, from + static_cast<std::ptrdiff_t>(n), chunk.begin());
            if (m_holdAt != kNever || m_fadeInAt != kNever)
                for (size_t i = 0; i < n; ++i)
                    chunk[i] = static_cast<int16_t>(chunk[i] * Gain(m_written + static_cast<int64_t>(i)));
            m_written += static_cast<int64_t>(n);
            m_wake.notify_all(); // room for synthesis
            lk.unlock();
            outp->Write(chunk.data(), n);
            lk.lock();
            continue;
        }

        const Clock::time_point now = Clock::now();
        if (latency != lastLatency) {
            lastLatency = latency;
            latencySince = now;
        }
        const bool allWritten = m_synthDone && m_written == m_synthesized && m_holdAt > m_written;
        if (allWritten && !drainAsked) {
            // Lets an output that waits for more audio before it starts play the end.
            drainAsked = true;
            lk.unlock();
            outp->Drain();
            lk.lock();
            continue;
        }
        if (allWritten && (latency == 0 || now - latencySince > kStall)) {
            FireHeardWords(lk, gen, kNever);
            if (!Current(gen))
                continue;
            // The text is over: release it (the synthesis thread lets go of it too).
            ++m_gen;
            ResetText();
            m_wake.notify_all();
            CallDone(lk);
            return;
        }
        const bool held = m_written >= m_holdAt;
        if (held && latency == 0 && m_pauseRequest == kNoPause) {
            // Paused and silent: until continued, stopped or disposed, or the engine fails.
            m_wake.wait_for(lk, kPausedPoll);
            continue;
        }
        // Until the next word is due, or the output has room, at the latest kPoll.
        std::chrono::microseconds wait = kPoll;
        if (!m_words.empty()) {
            const int64_t ahead = m_words.front().sample - m_heard;
            wait = std::min(wait, std::chrono::microseconds(std::max<int64_t>(ahead, 0) * 1000000 / m_sampleRate));
        }
        m_wake.wait_for(lk, std::max(wait, std::chrono::microseconds(200)));
    }
}
