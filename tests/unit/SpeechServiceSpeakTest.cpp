// Tests of speaking through the service with a recording test output that plays
// faster than real time: the words reported for ASCII, UTF-8 and Latin-1 texts,
// word and done routines timed by the audio heard, pause at a word end, stop and
// disposal (also from inside a routine), a new text on a busy channel, a huge text,
// and texts of speech markup; and, with an output that can take back queued audio, a
// pause that lands within the queued audio: it holds at the next word start, faded out,
// and resumes faded in.
// Nothing here asserts durations: waits only bound how long a failure takes.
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

namespace {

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
Calls* g_calls = nullptr;

void OnWord(SpeechChannel chan, long refCon, unsigned long pos, unsigned short len)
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

void OnDone(SpeechChannel chan, long refCon)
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

std::string LongText()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "The quick brown fox jumps over the lazy dog. ";
    return text;
}

std::vector<std::string> LongTextWords()
{
    std::vector<std::string> words;
    for (int i = 0; i < 8; ++i)
        for (const char* w : {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"})
            words.push_back(w);
    return words;
}

} // namespace

TEST_F(SpeechServiceSpeak, ReportsEveryWordOnceAsHeardThenDoneAfterTheLastSample)
{
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"Hello, world. The quick (brown) fox jumps!", {"Hello", "world", "The", "quick", "brown", "fox", "jumps"}},
        {"Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln, 1234 \xC3\x84pfel.",
         {"Gr\xC3\xBC\xC3\x9F"
          "e",
          "aus", "K\xC3\xB6ln", "1234", "\xC3\x84pfel"}},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! "
         "\xD0\x9A\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0?", // Привет, мир! Как дела?
         {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9A\xD0\xB0\xD0\xBA",
          "\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0"}},
        {"Gr\xFC\xDF"
         "e aus K\xF6ln.",
         {"Gr\xFC\xDF"
          "e",
          "aus", "K\xF6ln"}}, // Latin-1 bytes
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        {
            std::lock_guard<std::mutex> hold(calls.lock);
            calls.words.clear();
            calls.done = 0;
        }
        Speak(c.text);
        ASSERT_TRUE(WaitForDone());
        EXPECT_EQ(c.words, SpokenWords(c.text));
        std::lock_guard<std::mutex> hold(calls.lock);
        EXPECT_TRUE(calls.doneAfterLastSample);
        for (size_t i = 0; i < calls.words.size(); ++i) {
            const Word& w = calls.words[i];
            EXPECT_GE(w.heard, w.mark) << "word " << i << " reported before it was heard";
            if (i > 0) {
                EXPECT_GT(w.mark, calls.words[i - 1].mark);
            }
        }
    }
    // The last text ended long ago: no second done routine.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> hold(calls.lock);
    EXPECT_EQ(1, calls.done);
    EXPECT_GT(recorder->NonZero(), 0);
}

TEST_F(SpeechServiceSpeak, PauseHoldsAtTheNextWordAndContinueLosesNothing)
{
    const std::string text = LongText();
    Speak(text);
    ASSERT_TRUE(WaitForWords(3));
    ASSERT_EQ(noErr, PauseSpeechAt(chan, 1));
    WaitUntilQuiet();
    size_t wordsWhenHeld;
    {
        std::lock_guard<std::mutex> hold(calls.lock);
        wordsWhenHeld = calls.words.size();
    }
    const int64_t heldAt = recorder->Written();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> hold(calls.lock);
        EXPECT_EQ(wordsWhenHeld, calls.words.size()) << "a word was reported while paused";
        EXPECT_EQ(0, calls.done);
    }
    EXPECT_EQ(heldAt, recorder->Written());
    EXPECT_EQ(recorder->Heard(), heldAt); // everything before the hold was heard

    ASSERT_EQ(noErr, ContinueSpeech(chan));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(LongTextWords(), SpokenWords(text));
    std::lock_guard<std::mutex> hold(calls.lock);
    ASSERT_LT(wordsWhenHeld, calls.words.size());
    // Playback held exactly where the next word begins.
    EXPECT_EQ(heldAt, calls.words[wordsWhenHeld].mark);
}

TEST_F(SpeechServiceSpeak, PauseAtOnceAndAtSentenceEndResume)
{
    const std::string text = LongText();
    Speak(text);
    for (int where : {0, 2, 1}) {
        SCOPED_TRACE(where);
        size_t before;
        {
            std::lock_guard<std::mutex> hold(calls.lock);
            before = calls.words.size();
        }
        ASSERT_TRUE(WaitForWords(before + 2));
        ASSERT_EQ(noErr, PauseSpeechAt(chan, where));
        WaitUntilQuiet();
        const int64_t heldAt = recorder->Written();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(heldAt, recorder->Written());
        ASSERT_EQ(noErr, ContinueSpeech(chan));
    }
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(LongTextWords(), SpokenWords(text));
}

TEST_F(SpeechServiceSpeak, StopAndDisposeLeaveNoLaterRoutine)
{
    struct Case {
        const char* name;
        OSErr (*action)(SpeechChannel);
        bool insideRoutine;
    };
    const Case cases[] = {
        {"stop", StopSpeech, false},
        {"dispose", DisposeSpeechChannel, false},
        {"stop inside the word routine", StopSpeech, true},
        {"dispose inside the word routine", DisposeSpeechChannel, true},
    };
    const std::string text = LongText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.insideRoutine) {
            calls.action = c.action;
            calls.actAtWord = 2;
        }
        Speak(text);
        ASSERT_TRUE(WaitForWords(2));
        if (!c.insideRoutine) {
            EXPECT_EQ(noErr, c.action(chan));
            calls.closed = true;
        }
        ASSERT_TRUE(calls.WaitFor([&] { return calls.closed.load(); }));
        if (c.action == DisposeSpeechChannel) {
            EXPECT_EQ(invalidChannel, StopSpeech(chan));
            chan = nullptr;
        }
        // The output is silenced and written no more.
        const Clock::time_point end = Clock::now() + kPatience;
        while (recorder->WrittenAtFlush() < 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(1, recorder->Flushes());
        EXPECT_EQ(recorder->WrittenAtFlush(), recorder->Written());
        EXPECT_EQ(0, calls.late.load());
        EXPECT_EQ(0, calls.done);
    }
}

TEST_F(SpeechServiceSpeak, NewTextOnABusyChannelReplacesTheOld)
{
    const std::string first = LongText();
    Speak(first);
    ASSERT_TRUE(WaitForWords(2));
    const std::string second = "Second text here.";
    Speak(second);
    ASSERT_TRUE(WaitForDone());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Words of the first text, then those of the second ("Second" is at 0, length 6,
    // which no word of the first text is).
    const std::vector<std::string> firstWords = SpokenWords(first), secondWords = SpokenWords(second);
    std::lock_guard<std::mutex> hold(calls.lock);
    size_t k = 0;
    while (k < calls.words.size() && !(calls.words[k].pos == 0 && calls.words[k].len == 6))
        ++k;
    ASSERT_GE(k, 2u);
    const std::vector<std::string> all = LongTextWords();
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + k),
              std::vector<std::string>(firstWords.begin(), firstWords.begin() + k));
    EXPECT_EQ((std::vector<std::string>{"Second", "text", "here"}),
              std::vector<std::string>(secondWords.begin() + k, secondWords.end()));
    EXPECT_EQ(1, calls.done);
}

TEST_F(SpeechServiceSpeak, HugeTextStartsAtOnceWithoutGrowing)
{
    // 64 MB: the first word comes from the start of the text, long before the rest
    // could have been looked at, and stopping releases it.
    std::string text(64u << 20, ' ');
    const std::string sentence = "Words at the start. ";
    for (size_t at = 0; at + sentence.size() <= text.size(); at += 4096)
        text.replace(at, sentence.size(), sentence);
    Speak(text);
    ASSERT_TRUE(WaitForWords(2));
    const std::vector<std::string> words = SpokenWords(text);
    EXPECT_EQ((std::vector<std::string>{"Words", "at"}), std::vector<std::string>(words.begin(), words.begin() + 2));
    EXPECT_EQ(noErr, StopSpeech(chan));
}

// A pause that falls where the next word start is already queued in the output: the
// queued audio past it is taken back, the hold is exactly at that word start, the
// audio fades out to silence before it and in again after ContinueSpeech.
TEST_F(SpeechServiceSpeak, PauseWithinQueuedAudioTakesItBackAndFades)
{
    const std::string text = LongText();
    // Where the words start, from a first reading at the fast test output.
    Speak(text);
    ASSERT_TRUE(WaitForDone());
    std::vector<int64_t> marks;
    {
        std::lock_guard<std::mutex> hold(calls.lock);
        for (const Word& w : calls.words)
            marks.push_back(w.mark);
    }
    ASSERT_GT(marks.size(), 10u);

    std::shared_ptr<Tape> tape = std::make_shared<Tape>();
    SpeechSetAudioOutputFactory([tape] { return std::unique_ptr<SpeechAudioOutput>(new TapeOutput(tape)); });
    const double fade = 0.005 * 22050; // the fades last about 5 ms
    const int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        calls.Reset(recorder);
        tape->Clear();
        Speak(text);
        // 25 ms before a word start: that start is queued in the output already.
        const double at = static_cast<double>(marks[static_cast<size_t>(2 + round)]) - 0.025 * 22050;
        const Clock::time_point end = Clock::now() + kPatience;
        while (tape->Played() < at && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        size_t before, after;
        {
            std::lock_guard<std::mutex> hold(calls.lock);
            before = calls.words.size();
        }
        // The words already heard when the pause is asked for: on a loaded machine the
        // wait above may end past the word start it aimed before, and that word's routine
        // may come a moment after the pause returns.
        const double heardAtCall = tape->Played();
        ASSERT_EQ(noErr, PauseSpeechAt(chan, 1));
        {
            std::lock_guard<std::mutex> hold(calls.lock);
            after = calls.words.size();
        }
        for (size_t i = after; i < marks.size() && static_cast<double>(marks[i]) <= heardAtCall; ++i)
            after = i + 1;
        const Clock::time_point quietEnd = Clock::now() + kPatience;
        while (tape->SecondsSinceWrite() < 0.3 && Clock::now() < quietEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        size_t held;
        {
            std::lock_guard<std::mutex> hold(calls.lock);
            held = calls.words.size();
        }
        EXPECT_GE(held, before);
        EXPECT_LE(held, after) << "speech went on past the word being heard";
        std::vector<int16_t> heldTape;
        {
            std::lock_guard<std::mutex> hold(tape->lock);
            heldTape = tape->text;
        }
        const int64_t h = static_cast<int64_t>(heldTape.size());
        ASSERT_GT(h, static_cast<int64_t>(fade));
        for (int64_t i = h - static_cast<int64_t>(fade); i < h; ++i)
            ASSERT_LE(std::abs(heldTape[static_cast<size_t>(i)]), 32767.0 * (h - i) / fade + 1)
                << "not faded out " << (h - i) << " samples before the hold";

        ASSERT_EQ(noErr, ContinueSpeech(chan));
        ASSERT_TRUE(WaitForWords(held + 1));
        const Clock::time_point growEnd = Clock::now() + kPatience;
        while (tape->Size() < static_cast<size_t>(h + fade + 1) && Clock::now() < growEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> hold(calls.lock);
            EXPECT_EQ(h, calls.words[held].mark) << "the hold is not at the next word's start";
        }
        {
            std::lock_guard<std::mutex> hold(tape->lock);
            for (int64_t j = 0; j < static_cast<int64_t>(fade); ++j)
                ASSERT_LE(std::abs(tape->text[static_cast<size_t>(h + j)]), 32767.0 * (j + 1) / fade + 1)
                    << "not faded in " << j << " samples after the resume";
        }
        ASSERT_EQ(noErr, StopSpeech(chan));
    }
    std::lock_guard<std::mutex> hold(tape->lock);
    EXPECT_GE(tape->rewrites, rounds / 2) << "the queued audio was hardly ever taken back";
}

// With the channel in markup mode, tags control the voice and are not spoken: the
// words reported are those inside the markup, a break lengthens the audio by its time,
// and a rate that spans many segments still slows all of them. Without it, the tags are
// read as the words they hold. Malformed markup is spoken as the words it holds.
TEST_F(SpeechServiceSpeak, MarkupControlsTheVoiceAndIsNotSpoken)
{
    const OSType markup = modeMarkup, text = modeText;
    OSType mode = 0;
    ASSERT_EQ(noErr, GetSpeechInfo(chan, soInputMode, &mode));
    EXPECT_EQ(modeText, mode);
    const OSType unknown = 0x58585858;
    EXPECT_EQ(paramErr, SetSpeechInfo(chan, soInputMode, &unknown));
    EXPECT_EQ(paramErr, SetSpeechInfo(chan, soInputMode, nullptr));

    // Speaks a text in a mode; the words reported and the samples of its audio.
    auto speak = [&](const std::string& s, OSType inputMode, std::vector<std::string>& words) -> int64_t {
        {
            std::lock_guard<std::mutex> hold(calls.lock);
            calls.words.clear();
            calls.done = 0;
        }
        EXPECT_EQ(noErr, SetSpeechInfo(chan, soInputMode, &inputMode));
        Speak(s);
        EXPECT_TRUE(WaitForDone()) << s;
        words = SpokenWords(s);
        return recorder->Written();
    };
    std::vector<std::string> words;
    const std::string marked =
        "Say <emphasis>this</emphasis> <break time=\"2s\"/> <prosody rate=\"slow\">then go</prosody>.";
    const int64_t withBreak = speak(marked, markup, words);
    EXPECT_EQ((std::vector<std::string>{"Say", "this", "then", "go"}), words);
    ASSERT_EQ(noErr, GetSpeechInfo(chan, soInputMode, &mode));
    EXPECT_EQ(modeMarkup, mode);
    std::string withoutBreakText = marked;
    withoutBreakText.erase(withoutBreakText.find("<break"), std::string("<break time=\"2s\"/>").size());
    const int64_t withoutBreak = speak(withoutBreakText, markup, words);
    EXPECT_GE(withBreak - withoutBreak, 2 * recorder->rate) << "the break adds two seconds";

    // The same text without markup mode: the tags are words.
    speak(marked, text, words);
    EXPECT_NE(words.end(), std::find(words.begin(), words.end(), "emphasis>this</emphasis"));

    // Malformed: a tag never closed, a bare &, an unknown entity.
    speak("Say <emphasis this & &nbsp; now.", markup, words);
    EXPECT_EQ((std::vector<std::string>{"Say", "emphasis", "this", "&", "&nbsp", "now"}), words);

    // A slow rate around a text of two segments (cut in the long white space) holds in
    // both: slowing the whole is slower than slowing the first part only.
    const std::string first = "One two three four five.", pad(600, ' '), second = "Six seven eight nine ten.";
    const std::vector<std::string> expect = {"One", "two",   "three", "four", "five",
                                             "Six", "seven", "eight", "nine", "ten"};
    const int64_t normal = speak(first + pad + second, markup, words);
    EXPECT_EQ(expect, words);
    const int64_t slow = speak("<prosody rate=\"x-slow\">" + first + pad + second + "</prosody>", markup, words);
    EXPECT_EQ(expect, words);
    const int64_t slowFirst = speak("<prosody rate=\"x-slow\">" + first + "</prosody>" + pad + second, markup, words);
    EXPECT_EQ(expect, words);
    EXPECT_GT(slow, normal * 3 / 2);
    EXPECT_GT(slow - slowFirst, (slow - normal) / 3) << "the second segment was not slowed";
}
