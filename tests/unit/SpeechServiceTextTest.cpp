// Tests of the service's text handling without the synthesizer: cutting a text into
// segments (bounded, at sensible places, never inside a UTF-8 character) and turning
// engine word positions into the words a reader sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechWordLocator.h"

namespace {

std::vector<SpeechTextSegment> Segments(const std::string& text, size_t maxBytes)
{
    SpeechTextSegmenter segmenter(text.data(), text.size(), maxBytes);
    std::vector<SpeechTextSegment> out;
    SpeechTextSegment s;
    while (segmenter.Next(s))
        out.push_back(s);
    return out;
}

} // namespace

TEST(SpeechServiceText, SegmentsCoverTheTextInBoundedPieces)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "Sentence number " + std::to_string(i) + " goes on, and on. ";
    text += std::string(300, 'x') + "\xC3\xA4" + std::string(300, 'y'); // one endless word
    const std::vector<SpeechTextSegment> segments = Segments(text, 120);
    size_t expect = 0;
    for (const SpeechTextSegment& s : segments) {
        EXPECT_EQ(expect, s.begin);
        EXPECT_GT(s.end, s.begin);
        EXPECT_LE(s.end - s.begin, 120u);
        EXPECT_TRUE(s.utf8);
        // Never inside a UTF-8 character.
        if (s.end < text.size()) {
            EXPECT_NE(0x80, static_cast<unsigned char>(text[s.end]) & 0xC0) << s.end;
        }
        expect = s.end;
    }
    EXPECT_EQ(text.size(), expect);
    // Where sentences are at hand, segments end after one.
    EXPECT_TRUE(segments[0].endsSentence);
    EXPECT_EQ(". ", text.substr(segments[0].end - 2, 2));
}

TEST(SpeechServiceText, SegmentCutsPreferSentenceThenClauseThenSpace)
{
    struct Case {
        std::string text;
        std::string firstSegment;
    };
    const std::string pad(40, 'a');
    const Case cases[] = {
        {pad + " one. " + pad + ", two " + pad + pad, pad + " one. "},
        {pad + " one, two " + pad + " three " + pad + pad, pad + " one, "},
        {pad + " one two " + pad + pad, pad + " one two "},
        {pad + " line\n" + pad + " " + pad, pad + " line\n"},
    };
    for (const Case& c : cases) {
        const std::vector<SpeechTextSegment> segments = Segments(c.text, 100);
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(c.firstSegment, c.text.substr(0, segments[0].end)) << c.text;
    }
}

TEST(SpeechServiceText, EncodingIsDecidedPerSegmentAndMappedToCharacters)
{
    struct Case {
        std::string bytes;
        bool utf8;
        std::string engineText;
        std::vector<uint32_t> offsets;
    };
    const Case cases[] = {
        {"K\xC3\xB6ln", true, "K\xC3\xB6ln", {0, 1, 3, 4, 5}},
        {"K\xF6ln", false, "K\xC3\xB6ln", {0, 1, 2, 3, 4}},   // Latin-1
        {"\xC0\x80", false, "\xC3\x80\xC2\x80", {0, 1, 2}},    // overlong: not UTF-8
        {std::string("a\0b", 3), true, "a b", {0, 1, 2, 3}},  // a zero byte is no end
    };
    for (const Case& c : cases) {
        const std::vector<SpeechTextSegment> segments = Segments(c.bytes, 500);
        ASSERT_EQ(1u, segments.size());
        EXPECT_EQ(c.utf8, segments[0].utf8);
        std::vector<uint32_t> offsets;
        EXPECT_EQ(c.engineText, SpeechTextSegmenter::EngineText(c.bytes.data(), segments[0], offsets));
        EXPECT_EQ(c.offsets, offsets);
    }
}

TEST(SpeechServiceText, WordLocatorReportsEachTrimmedTokenOnce)
{
    const std::string text = "\xC2\xBBHello,\xC2\xAB  world. 1234 well-known (x) -- end";
    SpeechTextSegment segment;
    segment.begin = 0;
    segment.end = text.size();
    SpeechWordLocator locator(text.data(), text.size());
    // Engine events: at a token, inside it, on the white space before one, several in one number.
    const size_t events[] = {0, 3, 10, 14, 16, 19, 20, 22, 24, 27, 29, 34, 36, 39, 42, 44};
    std::vector<std::string> words;
    for (size_t at : events) {
        size_t pos = 0, len = 0;
        if (locator.Locate(at, segment, pos, len))
            words.push_back(text.substr(pos, len));
    }
    const std::vector<std::string> expect = {"Hello", "world", "1234", "well-known", "x", "--", "end"};
    EXPECT_EQ(expect, words);
}

// Texts without spaces between their words: an event at each character gives each
// ideograph, and runs of other letters stop at ideographs, no-break spaces and CJK
// punctuation.
TEST(SpeechServiceText, WordLocatorSplitsIdeographsAndNoBreakSpaces)
{
    struct Case {
        std::string text;
        bool utf8;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82\xE4\xBB\x8A\xE5\xA4\xA9", true, // 你好世界。今天
         {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C", "\xE4\xBB\x8A", "\xE5\xA4\xA9"}},
        {"one\xC2\xA0two three", true, {"one", "two", "three"}},
        {"Wi-Fi\xE7\x9A\x84\xE5\xAF\x86\xE7\xA0\x81\xEF\xBC\x9F" "abc", true, // Wi-Fi的密码？abc
         {"Wi-Fi", "\xE7\x9A\x84", "\xE5\xAF\x86", "\xE7\xA0\x81", "abc"}},
        {"\xE3\x81\x93\xE3\x82\x93\xE4\xB8\x96", true, {"\xE3\x81\x93\xE3\x82\x93", "\xE4\xB8\x96"}}, // こん世: kana stay together
        {"one\xA0two", false, {"one", "two"}}, // Latin-1 no-break space
    };
    for (const Case& c : cases) {
        SpeechTextSegment segment;
        segment.begin = 0;
        segment.end = c.text.size();
        segment.utf8 = c.utf8;
        SpeechWordLocator locator(c.text.data(), c.text.size());
        std::vector<std::string> words;
        for (size_t at = 0; at < c.text.size(); ++at) {
            if (c.utf8 && (static_cast<unsigned char>(c.text[at]) & 0xC0) == 0x80)
                continue; // events come at characters
            size_t pos = 0, len = 0;
            if (locator.Locate(at, segment, pos, len))
                words.push_back(c.text.substr(pos, len));
        }
        EXPECT_EQ(c.expect, words) << c.text;
    }

    // A voice that takes a run of ideographs as one word says how far it reaches.
    const std::string text = "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82\xE4\xBB\x8A"; // 你好世界。今
    SpeechTextSegment segment;
    segment.begin = 0;
    segment.end = text.size();
    SpeechWordLocator locator(text.data(), text.size());
    size_t pos = 0, len = 0;
    ASSERT_TRUE(locator.Locate(0, segment, pos, len, 12));
    EXPECT_EQ(text.substr(pos, len), text.substr(0, 12));
    EXPECT_FALSE(locator.Locate(3, segment, pos, len, 12)) << "inside the word reported";
    ASSERT_TRUE(locator.Locate(15, segment, pos, len, text.size() + 40)) << "a length past the run";
    EXPECT_EQ(text.substr(pos, len), "\xE4\xBB\x8A");

    const std::string kana = "\xE3\x81\x93\xE3\x82\x93\xE4\xB8\x96 x"; // こん世 x
    SpeechTextSegment kanaSegment;
    kanaSegment.begin = 0;
    kanaSegment.end = kana.size();
    SpeechWordLocator kanaLocator(kana.data(), kana.size());
    ASSERT_TRUE(kanaLocator.Locate(0, kanaSegment, pos, len, kana.size()));
    EXPECT_EQ(kana.substr(pos, len), kana.substr(0, 9)) << "up to the space, not past it";
}
