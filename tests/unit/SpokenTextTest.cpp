// SpokenText: the bytes handed to the speech service and the way back from a byte
// offset to an editor (character) position, for ASCII, multi-byte and 8-bit texts.
#include <gtest/gtest.h>

#include <random>

#include "speech/SpokenText.h"

namespace {

// The character index of every byte offset, the slow and obvious way.
std::vector<long> BruteForce(const std::string& utf8)
{
    std::vector<long> out;
    long chars = 0;
    for (size_t i = 0; i <= utf8.size(); ++i) {
        out.push_back(chars);
        if (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            ++chars;
    }
    return out;
}

TEST(SpokenText, MapsWordStartsBackToCharacterPositions)
{
    struct Case {
        const char* utf8;
        const char* word; // a word of the text
        long charPos;     // where the editor holds it
        long charLen;
    } cases[] = {
        {"Hello world", "world", 6, 5},    {"Grüße aus Köln", "Köln", 10, 4},
        {"Привет мир", "мир", 7, 3},       {"日本語 テキスト", "テキスト", 4, 4},
        {"Smile 😀 then go", "then", 8, 4}, {"<prosody pitch=\"high\">Über</prosody>", "Über", 22, 4},
    };
    for (const Case& c : cases) {
        SpokenText spoken;
        spoken.Assign(wxString::FromUTF8(c.utf8));
        const std::string& bytes = spoken.Bytes();
        ASSERT_EQ(bytes, c.utf8) << "the C locale cannot hold these: UTF-8 is used";
        const size_t at = bytes.find(c.word);
        ASSERT_NE(at, std::string::npos);
        const long start = spoken.CharIndex(at);
        const long end = spoken.CharIndex(at + strlen(c.word));
        EXPECT_EQ(start, c.charPos) << c.utf8;
        EXPECT_EQ(end - start, c.charLen) << c.utf8;
        EXPECT_EQ(wxString::FromUTF8(c.utf8).Mid(start, end - start), wxString::FromUTF8(c.word));
    }
}

// Speak reads the editor's text as UTF-8; what is spoken and how offsets map back must
// be what the same text read as wide characters gives, whatever the local encoding.
TEST(SpokenText, TextGivenAsUtf8IsSpokenAndMappedAsTheWideText)
{
    const char* const texts[] = {
        "Hello world", "line one\r\nline two", "Grüße aus Köln", "👍🏽 fine, déjà vu", "日本語 テキスト", ""};
    for (const char* utf8 : texts) {
        SpokenText wide, direct;
        wide.Assign(wxString::FromUTF8(utf8));
        direct.AssignUtf8(utf8);
        ASSERT_EQ(direct.Bytes(), wide.Bytes()) << utf8;
        EXPECT_EQ(direct.IsUtf8(), wide.IsUtf8()) << utf8;
        for (unsigned long at = 0; at <= wide.Bytes().size(); ++at) {
            long wideFrom = 0, wideTo = 0, directFrom = 0, directTo = 0;
            wide.CharRange(at, 1, wideFrom, wideTo);
            direct.CharRange(at, 1, directFrom, directTo);
            EXPECT_EQ(directFrom, wideFrom) << utf8 << " at " << at;
            EXPECT_EQ(directTo, wideTo) << utf8 << " at " << at;
        }
    }
}

TEST(SpokenText, AgreesWithCountingAcrossCheckpointsInAnyOrder)
{
    std::string text;
    const char* pieces[] = {"a", "é", "Ж", "語", "😀", " "};
    std::mt19937 rng(7);
    while (text.size() < 300000)
        text += pieces[rng() % 6];
    SpokenText spoken;
    spoken.AssignBytes(text);
    ASSERT_TRUE(spoken.IsUtf8());
    const std::vector<long> expected = BruteForce(text);
    // Mostly forward, as words come, with jumps back and far ahead.
    size_t offset = 0;
    for (int i = 0; i < 5000; ++i) {
        const unsigned r = rng() % 100;
        offset = r < 90 ? std::min(text.size(), offset + rng() % 40) : rng() % (text.size() + 1);
        ASSERT_EQ(spoken.CharIndex(offset), expected[offset]) << "offset " << offset;
    }
    EXPECT_EQ(spoken.CharIndex(text.size() + 100), expected.back()) << "past the end clamps";
}

// A text that fills its last checkpoint block exactly: its end lies on a block boundary
// with no checkpoint of its own.
TEST(SpokenText, TheEndOfATextOfWholeBlocksIsReachedByAJump)
{
    const std::string text = std::string(131070, ' ') + "\xC3\xA9"; // 2 x 65536 bytes
    SpokenText spoken;
    spoken.AssignBytes(text);
    ASSERT_TRUE(spoken.IsUtf8());
    EXPECT_EQ(spoken.CharIndex(text.size()), 131071);
    EXPECT_EQ(spoken.CharIndex(10), 10);
    EXPECT_EQ(spoken.CharIndex(text.size() + 5), 131071);
}

// A word range selects whole characters as a reader sees them, whatever part of one
// the byte range begins or ends in.
TEST(SpokenText, WordRangesCoverWholeClusters)
{
    struct Case {
        const char* utf8;
        size_t byteFrom, byteTo; // the range reported
        long from, to;           // the editor's selection
    } cases[] = {
        {"ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 3, 7, 3, 5},            // 👍 of 👍🏽: with its skin tone
        {"ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 7, 11, 3, 5},           // its modifier alone
        {"cafe\xCC\x81 x", 0, 4, 0, 5},                                  // e of e + combining acute
        {"\xE2\x9D\xA4\xEF\xB8\x8F x", 0, 3, 0, 2},                      // ❤ of ❤️
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 x", 7, 11, 0, 3}, // 👩 of 👨‍👩
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 8, 12, 2, 4}, // 🇫 of 🇩🇪🇫🇷
        {"\xC3\xA9t\xC3\xA9 x", 0, 5, 0, 3},                                               // already whole: unchanged
        {"Grüße aus Köln", 12, 17, 10, 14},
    };
    for (const Case& c : cases) {
        SpokenText spoken;
        spoken.Assign(wxString::FromUTF8(c.utf8));
        long from = -1, to = -1;
        spoken.CharRange(c.byteFrom, c.byteTo - c.byteFrom, from, to);
        EXPECT_EQ(c.from, from) << c.utf8 << " " << c.byteFrom;
        EXPECT_EQ(c.to, to) << c.utf8 << " " << c.byteFrom;
    }
}

TEST(SpokenText, BytesThatAreNotUtf8CountOneCharacterEach)
{
    SpokenText spoken;
    spoken.AssignBytes(std::string("caf\xe9 ol\xe9", 8));
    EXPECT_FALSE(spoken.IsUtf8());
    EXPECT_EQ(spoken.CharIndex(5), 5);
    EXPECT_EQ(spoken.CharIndex(8), 8);
}

} // namespace
