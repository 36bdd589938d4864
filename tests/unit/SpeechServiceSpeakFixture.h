// The fixture of the tests of speaking through the service (SpeechServiceSpeakTest.cpp,
// SpeechServiceSpeakQueuedTest.cpp): recording test outputs that play faster than real
// time (one that can take back queued audio), the routines' calls, and texts to speak.
#ifndef NARRIX_TESTS_SPEECHSERVICESPEAKFIXTURE_H
#define NARRIX_TESTS_SPEECHSERVICESPEAKFIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechSynthesis.h"

// A named namespace, not an anonymous one: the test files that include this share
// one fixture class, as gtest asks of the tests of one suite.
namespace speech_service_speak_test {

typedef std::chrono::steady_clock Clock;
const std::chrono::seconds kPatience(20); // only reached when something is broken

// The state of the test output, shared with the test: it plays `speed` times faster
// than real time from a 50 ms buffer and records what it is given.
struct Recorder {
    explicit Recorder(double speedFactor) : speed(speedFactor) { }
    const double speed;
    std::mutex lock;
    int rate = 22050;
    int64_t written = 0;
    double played = 0;
    Clock::time_point last = Clock::now();
    int flushes = 0;
    int64_t writtenAtFlush = -1;
    int64_t nonZero = 0; // samples that are not silence
    Clock::time_point lastWrite = Clock::now();

    void Advance()
    {
        const Clock::time_point now = Clock::now();
        played = std::min<double>(written, played + std::chrono::duration<double>(now - last).count() * rate * speed);
        last = now;
    }
    int64_t Heard()
    {
        std::lock_guard<std::mutex> hold(lock);
        Advance();
        return static_cast<int64_t>(played);
    }
    int64_t Written()
    {
        std::lock_guard<std::mutex> hold(lock);
        return written;
    }
    int Flushes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return flushes;
    }
    int64_t WrittenAtFlush()
    {
        std::lock_guard<std::mutex> hold(lock);
        return writtenAtFlush;
    }
    int64_t NonZero()
    {
        std::lock_guard<std::mutex> hold(lock);
        return nonZero;
    }
    double SecondsSinceWrite()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::chrono::duration<double>(Clock::now() - lastWrite).count();
    }
};

class TestOutput : public SpeechAudioOutput {
public:
    explicit TestOutput(std::shared_ptr<Recorder> r) : m_r(std::move(r)) { }
    bool Open(int sampleRate) override
    {
        std::lock_guard<std::mutex> hold(m_r->lock);
        m_r->rate = sampleRate;
        m_r->written = 0;
        m_r->played = 0;
        m_r->last = Clock::now();
        return true;
    }
    bool Write(const int16_t* samples, size_t count) override
    {
        std::unique_lock<std::mutex> hold(m_r->lock);
        m_r->Advance();
        m_r->written += static_cast<int64_t>(count);
        m_r->nonZero += std::count_if(samples, samples + count, [](int16_t s) { return s != 0; });
        m_r->lastWrite = Clock::now();
        while (m_r->written - m_r->played > 0.05 * m_r->rate) {
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            hold.lock();
            m_r->Advance();
        }
        return true;
    }
    uint64_t LatencyMicros() override
    {
        std::lock_guard<std::mutex> hold(m_r->lock);
        m_r->Advance();
        return static_cast<uint64_t>((m_r->written - m_r->played) * 1e6 / m_r->rate);
    }
    void Drain() override
    {
        while (LatencyMicros() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void Flush() override
    {
        std::lock_guard<std::mutex> hold(m_r->lock);
        m_r->played = static_cast<double>(m_r->written);
        m_r->flushes++;
        m_r->writtenAtFlush = m_r->written;
    }

private:
    std::shared_ptr<Recorder> m_r;
};

// An output that plays at real time from a 50 ms buffer, keeps the audio it will
// play (the "tape") and can take back audio that has not been played (Rewrite).
struct Tape {
    std::mutex lock;
    int rate = 22050;
    std::vector<int16_t> text; // what is heard, in order, once everything has played
    int64_t total = 0;         // samples queued in all, silence of rewrites included
    double played = 0;
    Clock::time_point last = Clock::now();
    Clock::time_point lastWrite = Clock::now();
    int rewrites = 0;

    // Forgets the last reading, so that nothing of it counts as played before the
    // next one opens the output.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        text.clear();
        total = 0;
        played = 0;
        last = Clock::now();
    }
    void Advance()
    {
        const Clock::time_point now = Clock::now();
        played = std::min<double>(played + std::chrono::duration<double>(now - last).count() * rate,
                                  static_cast<double>(total));
        last = now;
    }
    double Played()
    {
        std::lock_guard<std::mutex> hold(lock);
        Advance();
        return played;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return text.size();
    }
    double SecondsSinceWrite()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::chrono::duration<double>(Clock::now() - lastWrite).count();
    }
};

class TapeOutput : public SpeechAudioOutput {
public:
    explicit TapeOutput(std::shared_ptr<Tape> t) : m_t(std::move(t)) { }
    bool Open(int sampleRate) override
    {
        m_t->Clear();
        std::lock_guard<std::mutex> hold(m_t->lock);
        m_t->rate = sampleRate;
        return true;
    }
    bool Write(const int16_t* samples, size_t count) override
    {
        std::unique_lock<std::mutex> hold(m_t->lock);
        m_t->Advance();
        m_t->text.insert(m_t->text.end(), samples, samples + count);
        m_t->total += static_cast<int64_t>(count);
        m_t->lastWrite = Clock::now();
        while (m_t->total - m_t->played > 0.05 * m_t->rate) {
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            hold.lock();
            m_t->Advance();
        }
        return true;
    }
    uint64_t LatencyMicros() override
    {
        std::lock_guard<std::mutex> hold(m_t->lock);
        m_t->Advance();
        return static_cast<uint64_t>((m_t->total - m_t->played) * 1e6 / m_t->rate);
    }
    void Drain() override
    {
        while (LatencyMicros() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void Flush() override
    {
        std::lock_guard<std::mutex> hold(m_t->lock);
        m_t->played = static_cast<double>(m_t->total);
    }
    bool Rewrite(size_t count, const int16_t* replacement, size_t replacementCount) override
    {
        std::lock_guard<std::mutex> hold(m_t->lock);
        m_t->Advance();
        if (replacementCount > count || static_cast<double>(m_t->total) - m_t->played < static_cast<double>(count))
            return false;
        m_t->text.resize(m_t->text.size() - count);
        m_t->text.insert(m_t->text.end(), replacement, replacement + replacementCount);
        m_t->rewrites++;
        m_t->lastWrite = Clock::now();
        return true;
    }

private:
    std::shared_ptr<Tape> m_t;
};

struct Word {
    unsigned long pos;
    unsigned short len;
    int64_t mark;  // the word's first sample, as the service knows it
    int64_t heard; // the output's play position at the call
};

// What the routines saw. Routines get no pointer of ours, so they find it here.
struct Calls {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Word> words;
    int done = 0;
    bool doneAfterLastSample = false;
    std::atomic<bool> closed{false}; // set once the test has stopped the text
    std::atomic<int> late{0};        // routines that came after that
    std::shared_ptr<Recorder> recorder;
    // An action a routine performs at a given word, on the service's thread.
    SpeechChannel chan = nullptr;
    size_t actAtWord = 0;
    OSErr (*action)(SpeechChannel) = nullptr;

    void Reset(std::shared_ptr<Recorder> r)
    {
        std::lock_guard<std::mutex> hold(lock);
        words.clear();
        done = 0;
        doneAfterLastSample = false;
        closed = false;
        late = 0;
        recorder = std::move(r);
        action = nullptr;
        actAtWord = 0;
    }
    template <class Pred> bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, kPatience, pred);
    }
};
inline Calls* g_calls = nullptr;

inline void OnWord(SpeechChannel chan, long refCon, unsigned long pos, unsigned short len)
{
    Calls& c = *g_calls;
    if (c.closed)
        c.late++;
    const int64_t heard = c.recorder->Heard();
    size_t n;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        c.words.push_back({pos, len, SpeechChannelImpl::CurrentWordSample(), heard});
        n = c.words.size();
    }
    c.changed.notify_all();
    if (c.action && n == c.actAtWord) {
        EXPECT_EQ(noErr, c.action(chan));
        {
            std::lock_guard<std::mutex> hold(c.lock);
            c.closed = true;
        }
        c.changed.notify_all();
    }
}

inline void OnDone(SpeechChannel chan, long refCon)
{
    Calls& c = *g_calls;
    if (c.closed)
        c.late++;
    const bool drained = c.recorder->Heard() == c.recorder->Written();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        c.done++;
        c.doneAfterLastSample = drained;
    }
    c.changed.notify_all();
}

class SpeechServiceSpeak : public testing::Test {
protected:
    void SetUp() override
    {
        recorder = std::make_shared<Recorder>(16.0);
        calls.Reset(recorder);
        g_calls = &calls;
        std::shared_ptr<Recorder> r = recorder;
        SpeechSetAudioOutputFactory([r] { return std::unique_ptr<SpeechAudioOutput>(new TestOutput(r)); });
        doneUpp = NewSpeechDoneUPP(OnDone);
        wordUpp = NewSpeechWordUPP(OnWord);
        ASSERT_EQ(noErr, NewSpeechChannel(nullptr, &chan));
        calls.chan = chan;
        ASSERT_EQ(noErr, SetSpeechInfo(chan, soSpeechDoneCallBack, doneUpp));
        ASSERT_EQ(noErr, SetSpeechInfo(chan, soWordCallBack, wordUpp));
    }
    void TearDown() override
    {
        if (chan)
            DisposeSpeechChannel(chan);
        DisposeSpeechDoneUPP(doneUpp);
        DisposeSpeechWordUPP(wordUpp);
        SpeechSetAudioOutputFactory(nullptr);
        g_calls = nullptr;
    }
    void Speak(const std::string& text) { ASSERT_EQ(noErr, SpeakText(chan, text.data(), text.size())); }
    bool WaitForDone()
    {
        return calls.WaitFor([&] { return calls.done > 0; });
    }
    bool WaitForWords(size_t n)
    {
        return calls.WaitFor([&] { return calls.words.size() >= n; });
    }
    std::vector<std::string> SpokenWords(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(calls.lock);
        std::vector<std::string> out;
        for (const Word& w : calls.words)
            out.push_back(w.pos + w.len <= text.size() ? text.substr(w.pos, w.len) : "<out of range>");
        return out;
    }
    // Waits until playback has written nothing for a while (held, or ended).
    void WaitUntilQuiet()
    {
        const Clock::time_point end = Clock::now() + kPatience;
        while (recorder->SecondsSinceWrite() < 0.3 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::shared_ptr<Recorder> recorder;
    Calls calls;
    SpeechDoneUPP doneUpp = nullptr;
    SpeechWordUPP wordUpp = nullptr;
    SpeechChannel chan = nullptr;
};

inline std::string LongText()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "The quick brown fox jumps over the lazy dog. ";
    return text;
}

inline std::vector<std::string> LongTextWords()
{
    std::vector<std::string> words;
    for (int i = 0; i < 8; ++i)
        for (const char* w : {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"})
            words.push_back(w);
    return words;
}

} // namespace speech_service_speak_test

using namespace speech_service_speak_test;

#endif
