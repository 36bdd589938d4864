// PlainTextCheck: the text test of file managers, and what makes a text silent.
#include "document/PlainTextCheck.h"

#include <algorithm>
#include <cstring>

#include "base/Utf8.h"

namespace {

bool IsTextByte(unsigned char c)
{
    if (c >= 0x20)
        return c != 0x7F;
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\b';
}

// Characters no voice speaks: white space, invisible marks and the punctuation that
// only shapes a sentence. Symbols (a dollar sign, a plus) are spoken and are not here.
bool IsSilent(uint32_t cp)
{
    if (cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0))
        return true;
    if (cp < 0x80)
        return std::strchr(".,;:!?'\"()[]{}-", static_cast<int>(cp)) != nullptr;
    switch (cp) {
    case 0xA1:   // inverted exclamation mark
    case 0xAB:   // angle quotation marks
    case 0xBB:
    case 0xBF:   // inverted question mark
    case 0xFEFF: // byte order mark
    case 0x3000: // ideographic space, comma and full stop
    case 0x3001:
    case 0x3002:
    case 0xFF01: // full-width exclamation mark, comma, full stop, colon, semicolon, question mark
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F: return true;
    default: break;
    }
    // Spaces, zero-width marks, dashes, quotation marks and the ellipsis of General
    // Punctuation; the CJK brackets.
    return (cp >= 0x2000 && cp <= 0x2027) || (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x2064) ||
        (cp >= 0x3008 && cp <= 0x3011);
}

} // namespace

bool PlainTextCheck::LooksLikeText(const char* bytes, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    return std::all_of(p, p + std::min(size, kSniffBytes), IsTextByte);
}

bool PlainTextCheck::HasSomethingToSay(const std::string& utf8, bool markup)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    bool inTag = false;
    for (size_t i = 0; i < size;) {
        uint32_t cp = 0;
        size_t n = Utf8::Decode(p + i, size - i, &cp);
        if (n == 0) {
            // Not UTF-8: the byte stands for the Latin-1 character the service reads.
            cp = p[i];
            n = 1;
        }
        i += n;
        if (markup && cp == '<')
            inTag = true;
        else if (markup && inTag && cp == '>')
            inTag = false;
        else if (!inTag && !IsSilent(cp))
            return true;
    }
    return false;
}
