// A speech channel's synthesis and playback; see SpeechChannelImpl.h.
#include "speech/service/SpeechChannelImpl.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechWordLocator.h"

namespace {

// Synthesis keeps this much audio queued ahead of playback (in seconds).
const double kAheadSeconds = 3.0;
// Playback writes chunks of this length, so that word routines, pauses and stops
// follow the audio within about this time.
const double kChunkSeconds = 0.010;
// How often playback looks at the output's clock while it has nothing to write.
const std::chrono::milliseconds kPoll(5);
// An output whose latency does not move for this long has stopped playing (a sound
// server that waits for more data before it starts): it is drained instead.
const std::chrono::milliseconds kStall(300);

thread_local int64_t t_currentWordSample = -1;

Fixed Clamp(Fixed v, Fixed lo, Fixed hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int RoundFixed(int64_t v)
{
    return static_cast<int>((v + 32768) >> 16);
}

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
        for (size_t i = 0; i < eventCount; ++i) {
            const SpeechEngineEvent& e = events[i];
            const int64_t sample = std::max(c.m_lastMark, m_base + e.sample);
            if (e.kind == SpeechEngineEvent::Sentence) {
                c.m_sentences.push_back(sample);
                continue;
            }
            // Engine positions are 1-based characters of the segment.
            size_t index = e.textPosition > 0 ? static_cast<size_t>(e.textPosition - 1) : 0;
            index = std::min(index, m_charOffsets.size() - 1);
            const size_t last = std::min(index + static_cast<size_t>(std::max(e.textLength, 0)), m_charOffsets.size() - 1);
            size_t pos = 0, len = 0;
            if (!m_locator.Locate(m_segment.begin + m_charOffsets[index], m_segment, pos, len,
                                  m_segment.begin + m_charOffsets[last]))
                continue;
            c.m_words.push_back({sample, static_cast<unsigned long>(pos),
                                 static_cast<unsigned short>(std::min<size_t>(len, 0xFFFF))});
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
};

SpeechChannelImpl::SpeechChannelImpl(SpeechChannel handle, const SpeechVoiceInfo& voice, SpeechEngine* engine)
    : m_handle(handle), m_voice(voice.identifier), m_engine(engine),
      m_sampleRate(engine && engine->SampleRate() > 0 ? engine->SampleRate() : 22050),
      m_pitch(Clamp(voice.pitch, kMinPitch, kMaxPitch)), m_rate(Clamp(voice.rate, kMinRate, kMaxRate)),
      m_volume(Clamp(voice.volume, kMinVolume, kMaxVolume))
{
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
    m_audio.clear();
    m_audio.shrink_to_fit();
    m_written = m_synthesized = 0;
    m_synthDone = false;
    m_words.clear();
    m_sentences.clear();
    m_lastMark = 0;
    m_pauseRequest = kNoPause;
    m_holdAt = kNever;
}

OSErr SpeechChannelImpl::Speak(std::shared_ptr<const std::string> text, SpeechAudioOutputFactory factory)
{
    std::unique_lock<std::mutex> lk(m_lock);
    if (m_disposed)
        return invalidChannel;
    if (!m_threadsStarted) {
        std::shared_ptr<SpeechChannelImpl> self = shared_from_this();
        try {
            m_playback = std::thread([self] {
                pthread_setname_np(pthread_self(), "narrix-play");
                self->PlaybackLoop();
            });
        } catch (...) {
            return synthOpenFailed;
        }
        try {
            m_synthesis = std::thread([self] {
                pthread_setname_np(pthread_self(), "narrix-synth");
                self->SynthesisLoop();
            });
        } catch (...) {
            // The playback thread waits for a text that never comes until disposal.
            return synthOpenFailed;
        }
        m_playbackId = m_playback.get_id();
        m_synthesisId = m_synthesis.get_id();
        m_threadsStarted = true;
    }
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
    ++m_gen;
    ResetText();
    m_wake.notify_all();
    const bool own = OnOwnThread();
    lk.unlock();
    // The threads are started once and never replaced, so they can be touched here.
    if (own) {
        // Called from a routine: the threads end when it returns.
        if (m_playback.joinable())
            m_playback.detach();
        if (m_synthesis.joinable())
            m_synthesis.detach();
    } else {
        if (m_playback.joinable())
            m_playback.join();
        if (m_synthesis.joinable())
            m_synthesis.join();
    }
}

void SpeechChannelImpl::SynthesisLoop()
{
    SpeechEngine* engine = m_engine;
    const int64_t ahead = static_cast<int64_t>(kAheadSeconds * m_sampleRate);
    std::unique_lock<std::mutex> lk(m_lock);
    uint64_t gen = 0;
    std::shared_ptr<const std::string> text;
    std::unique_ptr<SpeechTextSegmenter> segmenter;
    std::unique_ptr<SpeechWordLocator> locator;
    std::vector<uint32_t> charOffsets;
    for (;;) {
        m_wake.wait(lk, [&] {
            return m_disposed || m_gen != gen ||
                   (text && !m_synthDone && m_synthesized - m_written < ahead);
        });
        if (m_disposed)
            return;
        if (m_gen != gen) {
            gen = m_gen;
            text = m_text;
            segmenter.reset(text ? new SpeechTextSegmenter(text->data(), text->size(),
                                                           SpeechTextSegmenter::kMaxBytes, m_textMarkup)
                                 : nullptr);
            locator.reset(text ? new SpeechWordLocator(text->data(), text->size()) : nullptr);
            continue;
        }
        SpeechTextSegment segment;
        if (!engine || !segmenter->Next(segment)) {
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
        m_wake.wait(lk, [&] { return m_disposed || (m_text && m_gen != played); });
        if (m_disposed)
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

void SpeechChannelImpl::ResolvePause()
{
    if (m_pauseRequest == kNoPause)
        return;
    if (m_pauseRequest == kPauseNow) {
        m_holdAt = m_written;
        m_pauseRequest = kNoPause;
        return;
    }
    // Hold at the first word (or sentence) that has not started to be written; marks
    // are known before their audio, so none can appear below m_synthesized later.
    int64_t at = kNever;
    if (m_pauseRequest == kPauseAtWord) {
        for (const WordMark& w : m_words)
            if (w.sample >= m_written) {
                at = w.sample;
                break;
            }
    } else {
        for (int64_t s : m_sentences)
            if (s >= m_written) {
                at = s;
                break;
            }
    }
    if (at == kNever && m_synthDone)
        at = m_synthesized;
    if (at != kNever) {
        m_holdAt = at;
        m_pauseRequest = kNoPause;
    }
}

void SpeechChannelImpl::FireHeardWords(std::unique_lock<std::mutex>& lk, uint64_t gen, int64_t heard)
{
    while (!m_sentences.empty() && m_sentences.front() < m_written)
        m_sentences.pop_front();
    while (Current(gen) && !m_words.empty() && m_words.front().sample < heard) {
        const WordMark word = m_words.front();
        m_words.pop_front();
        const SpeechWordProcPtr proc = m_wordProc;
        if (!proc)
            continue;
        m_routineRunning = true;
        t_currentWordSample = word.sample;
        lk.unlock();
        proc(m_handle, 0, word.pos, word.len);
        lk.lock();
        t_currentWordSample = -1;
        m_routineRunning = false;
        m_routineDone.notify_all();
    }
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
    for (;;) {
        if (!Current(gen)) {
            lk.unlock();
            outp->Flush();
            lk.lock();
            return;
        }
        ResolvePause();
        const int64_t limit = std::min(m_synthesized, m_holdAt);
        bool wrote = false;
        if (m_written < limit) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(limit - m_written, chunkSamples));
            chunk.assign(m_audio.begin(), m_audio.begin() + static_cast<std::ptrdiff_t>(n));
            lk.unlock();
            if (!outp->Write(chunk.data(), n)) {
                // The sound server went away: the text goes on to its end in silence,
                // at the pace of speech, so that words and the end still come on time.
                std::unique_ptr<SpeechAudioOutput> silent = SpeechNewSilentOutput();
                if (silent->Open(m_sampleRate)) {
                    output = std::move(silent);
                    outp = output.get();
                    outp->Write(chunk.data(), n);
                }
            }
            lk.lock();
            if (!Current(gen))
                continue;
            m_audio.erase(m_audio.begin(), m_audio.begin() + static_cast<std::ptrdiff_t>(n));
            m_written += static_cast<int64_t>(n);
            wrote = true;
            m_wake.notify_all(); // room for synthesis
        }
        lk.unlock();
        const uint64_t latency = outp->LatencyMicros();
        lk.lock();
        if (!Current(gen))
            continue;
        const int64_t pending = static_cast<int64_t>(static_cast<double>(latency) * m_sampleRate / 1e6);
        FireHeardWords(lk, gen, m_written - pending);
        if (!Current(gen) || wrote)
            continue;

        const Clock::time_point now = Clock::now();
        if (latency != lastLatency) {
            lastLatency = latency;
            latencySince = now;
        }
        const bool allWritten = m_synthDone && m_written == m_synthesized && m_holdAt > m_written;
        if (allWritten && (latency == 0 || now - latencySince > kStall)) {
            lk.unlock();
            outp->Drain();
            lk.lock();
            if (!Current(gen))
                continue;
            FireHeardWords(lk, gen, kNever);
            if (!Current(gen))
                continue;
            const SpeechDoneProcPtr done = m_doneProc;
            // The text is over: release it (the synthesis thread lets go of it too).
            ++m_gen;
            ResetText();
            m_wake.notify_all();
            if (done) {
                m_routineRunning = true;
                lk.unlock();
                done(m_handle, 0);
                lk.lock();
                m_routineRunning = false;
                m_routineDone.notify_all();
            }
            return;
        }
        const bool held = m_written >= m_holdAt;
        const bool wordsPending = !m_words.empty() && m_words.front().sample < m_written;
        if (held && latency == 0 && !wordsPending)
            m_wake.wait(lk); // paused and silent: until continued, stopped or disposed
        else
            m_wake.wait_for(lk, kPoll);
    }
}
