// PlainTextCheck: what passes for a text file, and what text has nothing to say.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "document/PlainTextCheck.h"

namespace {

TEST(PlainTextCheck, TellsTextFromOtherFiles)
{
    // The explicit length of 29 keeps the zero byte as data: built from the bare literal, the
    // string would end after the 21 characters before it and count as text. The last case puts
    // \x01 at index kSniffBytes, just past the bytes examined, so a control character there no
    // longer decides the answer.
    const struct {
        std::string bytes;
        bool text;
    } cases[] = {
        {"", true},
        {"Plain words.\r\n\tIndented, with a form feed\f and a backspace\b.", true},
        {"Gr\xC3\xBC\xC3\x9F" "e, caf\xE9", true}, // UTF-8 and Latin-1 letters alike
        {std::string("text with a zero byte\0 inside", 29), false},
        {"\x7F" "ELF\x02\x01\x01", false},
        {"a bell \x07 rings", false},
        {"an escape \x1B[1m sequence", false},
        {std::string(PlainTextCheck::kSniffBytes, 'a') + '\x01', true}, // past the part looked at
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, PlainTextCheck::LooksLikeText(c.bytes)) << c.bytes.substr(0, 40);
}

TEST(PlainTextCheck, AProgramIsNoText)
{
    std::ifstream program("/proc/self/exe", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    // An empty string counts as text, so a program that could not be read would fail the next
    // check for the wrong reason; the size is settled first.
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_FALSE(PlainTextCheck::LooksLikeText(bytes));
}

TEST(PlainTextCheck, FindsSomethingToSay)
{
    // The same speak element stands here twice: as markup its tags are not spoken and nothing
    // remains, as plain text the letters inside the tags are something to say.
    const struct {
        const char* text;
        bool markup;
        bool something;
    } cases[] = {
        {"", false, false},
        {" \n\t\r\n  ", false, false},
        {"... !? -- (\"')", false, false},
        {"\xE2\x80\xA6 \xE2\x80\x9C\xE2\x80\x9D \xC2\xA0\xE3\x80\x82", false, false}, // … “” nbsp 。
        {"\xEF\xBB\xBF\n", false, false},                                           // a byte order mark
        {"a", false, true},
        {"  7 ", false, true},
        {"$", false, true}, // symbols are spoken
        {"\xD0\xAF", false, true},
        {"\xE4\xB8\xAD", false, true},
        {"\xE9", false, true}, // Latin-1, as the service reads it
        {"<speak><break time=\"2s\"/></speak>", true, false},
        {"<speak><break time=\"2s\"/></speak>", false, true},
        {"<p>Hello</p>", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.something, PlainTextCheck::HasSomethingToSay(c.text, c.markup)) << c.text;
}

} // namespace
