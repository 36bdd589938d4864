// Tests of speaking through the service, continued (see SpeechServiceSpeakTest.cpp):
// with an output that can take back queued audio, a pause that lands within the queued
// audio holds at the next word start, faded out, and resumes faded in; and texts of
// speech markup control the voice and are not spoken.
// Nothing here asserts durations: waits only bound how long a failure takes.
#include "SpeechServiceSpeakFixture.h"

namespace {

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

} // namespace
