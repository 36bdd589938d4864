// Utf8: what counts as well-formed UTF-8, at each boundary of the encoding.
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

TEST(Utf8, AcceptsShortestFormsAndRefusesEverythingElse)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII\n\t", true},
        {std::string("a\0b", 3), true},
        {"\xC2\x80", true},         // U+0080, the first 2-byte character
        {"\xDF\xBF", true},         // U+07FF
        {"\xE0\xA0\x80", true},     // U+0800
        {"\xED\x9F\xBF", true},     // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},     // U+E000, just above them
        {"\xEF\xBF\xBF", true},     // U+FFFF
        {"\xF0\x90\x80\x80", true}, // U+10000
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF, the last character
        {"M\xC4\x81ori \xF0\x9F\x98\x80", true},
        {"\x80", false},                 // a continuation byte alone
        {"\xC0\xAF", false},             // overlong '/'
        {"\xC1\xBF", false},             // overlong U+007F
        {"\xE0\x9F\xBF", false},         // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", false},     // overlong U+FFFF
        {"\xED\xA0\x80", false},         // U+D800
        {"\xED\xBF\xBF", false},         // U+DFFF
        {"\xF4\x90\x80\x80", false},     // U+110000
        {"\xF8\x88\x80\x80\x80", false}, // a 5-byte form
        {"\xFF", false},
        {"ab\xC3", false}, // cut short at the end
        {"ab\xE2\x82", false},
        {"\xC3(", false}, // lead byte without its continuation
        {"\xE2\x28\xA1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, Utf8::IsValid(c.bytes)) << testing::PrintToString(c.bytes);
}
