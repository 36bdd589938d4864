// TimedTextWriter: SRT, WebVTT and LRC made from the words' sample positions — exact
// times, sentence cues, long sentences cut into cues of two lines, word times in WebVTT.
#include "export/TimedTextWriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The words of `text` (split at blanks, punctuation left on), starting every `step`
// samples from `first`.
std::vector<SpeechRenderedWord> Words(const std::string& text, uint64_t first, uint64_t step)
{
    std::vector<SpeechRenderedWord> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\n' && text[i] != '.')
            ++i;
        // A word's index is the number of words already stored, so word k starts at first + step *
        // k. The test keeps out an empty word where blanks end the text.
        if (i > start)
            words.push_back({first + step * words.size(), static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)});
        // A full stop ends a word without belonging to it. It must be stepped over here: neither
        // loop above moves past it, so the outer loop would never end.
        while (i < text.size() && text[i] == '.')
            ++i;
    }
    return words;
}

TEST(TimedTextWriterTest, FormatsAndTimes)
{
    TimedTextFormat f = TimedTextFormat::None;
    EXPECT_TRUE(TimedTextWriter::Parse("vtt", f));
    EXPECT_EQ(TimedTextFormat::WebVtt, f);
    EXPECT_TRUE(TimedTextWriter::Parse("srt", f));
    EXPECT_EQ(std::string("srt"), TimedTextWriter::Extension(f));
    EXPECT_FALSE(TimedTextWriter::Parse("ass", f));
    // 3723004 ms is 1 h 2 min 3 s 4 ms. LRC shows no hours, so 62 minutes are expected, and the 4
    // ms vanish in its hundredths.
    EXPECT_EQ("01:02:03,004", TimedTextWriter::Time(TimedTextFormat::Srt, 3723004));
    EXPECT_EQ("01:02:03.004", TimedTextWriter::Time(TimedTextFormat::WebVtt, 3723004));
    EXPECT_EQ("62:03.00", TimedTextWriter::Time(TimedTextFormat::Lrc, 3723004));
}

TEST(TimedTextWriterTest, SentenceCuesAtTheWordsSamples)
{
    // 22050 samples a second: word k at 0.25 s + k * 0.5 s.
    const std::string text = "Hello there, world. A <second> & last.";
    // Sample 5512 lies at 249.98 ms, so the 250 expected below also checks that times are rounded,
    // not cut.
    const auto words = Words(text, 5512, 11025);
    ASSERT_EQ(7u, words.size());
    const uint64_t frames = 22050 * 4;
    EXPECT_EQ("1\n00:00:00,250 --> 00:00:01,750\nHello there, world.\n\n"
              "2\n00:00:01,750 --> 00:00:04,000\nA <second> & last.\n\n",
              TimedTextWriter::Write(TimedTextFormat::Srt, text, words, 22050, frames, "T"));
    // A cue's first word has no time tag, as the cue's own start gives it. Only WebVTT escapes the
    // markup characters.
    EXPECT_EQ("WEBVTT\n\n"
              "00:00:00.250 --> 00:00:01.750\nHello <00:00:00.750>there, <00:00:01.250>world.\n\n"
              "00:00:01.750 --> 00:00:04.000\nA <00:00:02.250>&lt;second&gt; <00:00:02.750>&amp; "
              "<00:00:03.250>last.\n\n",
              TimedTextWriter::Write(TimedTextFormat::WebVtt, text, words, 22050, frames, "T"));
    EXPECT_EQ("[ti:T]\n[00:00.25]Hello there, world.\n[00:01.75]A <second> & last.\n",
              TimedTextWriter::Write(TimedTextFormat::Lrc, text, words, 22050, frames, "T"));
}

TEST(TimedTextWriterTest, LongSentencesBecomeCuesOfTwoLines)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += (i ? " " : "") + std::string(i % 3 ? "word" : "longerword");
    text += ".\nShort line.";
    const auto words = Words(text, 0, 1000);
    // At 1000 samples a second a sample is a millisecond. The last of the 42 words starts at
    // 41000, inside the 50000 frames.
    const std::string srt = TimedTextWriter::Write(TimedTextFormat::Srt, text, words, 1000, 50000, "");
    std::istringstream in(srt);
    std::string line;
    int cues = 0, lines = 0;
    std::string all;
    while (std::getline(in, line)) {
        // Tested before the digit check below, which would otherwise swallow the time line and
        // leave the cues uncounted.
        if (line.find(" --> ") != std::string::npos) {
            ++cues;
            lines = 0;
            continue;
        }
        if (line.empty() || std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        ++lines;
        // The slack of 10 is the length of "longerword", the longest word here.
        EXPECT_LE(line.size(), TimedTextWriter::kLineLength + 10) << line;
        EXPECT_LE(lines, 2) << srt;
        all += (all.empty() ? "" : " ") + line;
    }
    EXPECT_GE(cues, 4);
    // Nothing lost, nothing repeated.
    std::string expected = text;
    // The lines were joined with single blanks, so the line break between the sentences has to
    // become one too.
    expected[expected.find('\n')] = ' ';
    EXPECT_EQ(expected, all);
}

} // namespace
