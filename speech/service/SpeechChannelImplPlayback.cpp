// A speech channel's playback: the thread that writes the synthesized audio to the
// output, holds and resumes it for a pause, calls the word routine as each word is heard
// and the done routine at the end; see SpeechChannelImpl.h.
#include "speech/service/SpeechChannelImpl.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "speech/service/SpeechRenderer.h"
#include "speech/service/SpeechSoundServerOutput.h"

namespace {

// Playback writes chunks of this length...
const double kChunkSeconds = 0.010;
// ...while less than this much audio is queued in the output (in microseconds).
const uint64_t kQueuedMicros = 60000;
// How often playback looks at the output's clock at the longest.
const std::chrono::microseconds kPoll(5000);
// An output whose latency does not move for this long at the end of a text has
// stopped playing: the text is taken as heard.
const std::chrono::milliseconds kStall(2000);
// While paused, playback looks whether the text's engine has failed this often.
const std::chrono::milliseconds kPausedPoll(100);

thread_local int64_t t_currentWordSample = -1;

} // namespace

int64_t SpeechChannelImpl::CurrentWordSample()
{
    return t_currentWordSample;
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
