// Utf8: well-formed UTF-8, checked, decoded one sequence at a time and encoded.
#include "base/Utf8.h"

size_t Utf8::Decode(const unsigned char* s, size_t size, uint32_t* cp)
{
    if (size == 0)
        return 0;
    const size_t len = SequenceLength(s[0]);
    // Checked before the loop below, so that no byte past `size` is read: E2 82 alone announces
    // three bytes but has two, and gives 0.
    if (len == 0 || size < len)
        return 0;
    for (size_t k = 1; k < len; ++k)
        if (!IsContinuation(s[k]))
            return 0;
    // Decoded before the range checks because they need the value: C0 80 has the right shape but
    // yields 0, under the 0x80 that two bytes must reach.
    const uint32_t value = CodePoint(s, len);
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((len == 2 && value < 0x80) || (len == 3 && value < 0x800) || (len == 4 && value < 0x10000) ||
        !IsScalarValue(value))
        return 0;
    *cp = value;
    return len;
}

bool Utf8::IsValid(const char* bytes, size_t size)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        // `size - i` is at least 1 here, so 0 can only mean malformed bytes, never the end of the
        // text.
        const size_t len = Decode(s + i, size - i, &cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

void Utf8::Append(std::string& out, uint32_t c)
{
    // Replaced before the length is chosen, so U+D800 goes out as EF BF BD.
    if (!IsScalarValue(c))
        c = kReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
