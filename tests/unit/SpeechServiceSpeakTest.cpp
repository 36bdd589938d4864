// Tests of speaking through the service with a recording test output that plays
// faster than real time: the words reported for ASCII, UTF-8 and Latin-1 texts,
// word and done routines timed by the audio heard, pause at a word end, stop and
// disposal (also from inside a routine), a new text on a busy channel and a huge text.
// Texts of speech markup and a pause within queued audio: SpeechServiceSpeakQueuedTest.cpp.
// Nothing here asserts durations: waits only bound how long a failure takes.
#include "SpeechServiceSpeakFixture.h"

namespace {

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

} // namespace
