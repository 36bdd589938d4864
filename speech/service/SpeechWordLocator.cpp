// Mapping engine word events to words of the text; see SpeechWordLocator.h.
#include "speech/service/SpeechWordLocator.h"

#include "base/Utf8.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0;
}

// Multi-byte UTF-8 characters that separate words as white space does: no-break space,
// ideographic space, comma and full stop, and the full-width punctuation of CJK texts.
const char* const kUtf8Breaks[] = {
    "\xC2\xA0",                                                             // no-break space
    "\xE3\x80\x80", "\xE3\x80\x81", "\xE3\x80\x82",                      // 　 、 。
    "\xEF\xBC\x81", "\xEF\xBC\x8C", "\xEF\xBC\x8E", "\xEF\xBC\x9A",     // ！ ， ． ：
    "\xEF\xBC\x9B", "\xEF\xBC\x9F"};                                      // ； ？

// Punctuation that clings to words and is not part of them. Symbols that are spoken
// ($, %, &, @, #, +, =) stay with their word.
bool IsAsciiMark(unsigned char c)
{
    return c != 0 && std::strchr(".,;:!?\"'()[]{}<>*_/\\`", c) != nullptr;
}

// Multi-byte UTF-8 marks: quotation marks, dashes, ellipsis, inverted ! and ?.
const char* const kUtf8Marks[] = {
    "\xC2\xAB", "\xC2\xBB", "\xC2\xA1", "\xC2\xBF",                           // « » ¡ ¿
    "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E", "\xE2\x80\x98",           // “ ” „ ‘
    "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\xA6", "\xE2\x80\x93",           // ’ ‚ … –
    "\xE2\x80\x94", "\xE2\x80\xB9", "\xE2\x80\xBA"};                         // — ‹ ›

// Latin-1 marks: ¡ « » ¿.
bool IsLatin1Mark(unsigned char c)
{
    return c == 0xA1 || c == 0xAB || c == 0xBB || c == 0xBF;
}

// The length of the character at `at`, at least 1, within `end`.
size_t CharLength(const unsigned char* text, size_t at, size_t end, bool utf8)
{
    const size_t n = utf8 ? Utf8::SequenceLength(text[at]) : 1;
    return n == 0 ? 1 : at + n <= end ? n : end - at;
}

// Where the character before `at` starts (not before `begin`).
size_t PreviousChar(const unsigned char* text, size_t at, size_t begin, bool utf8)
{
    size_t p = at - 1;
    while (utf8 && p > begin && Utf8::IsContinuation(text[p]))
        --p;
    return p;
}

// The length of a word-separating character at `at`, or 0.
size_t BreakLength(const unsigned char* text, size_t at, size_t end, bool utf8)
{
    const unsigned char c = text[at];
    if (IsSpace(c))
        return 1;
    if (!utf8)
        return c == 0xA0 ? 1 : 0; // Latin-1 no-break space
    if (c < 0xC2)
        return 0;
    for (const char* mark : kUtf8Breaks) {
        const size_t n = std::strlen(mark);
        if (at + n <= end && std::memcmp(text + at, mark, n) == 0)
            return n;
    }
    return 0;
}

// Chinese and Japanese ideographs are written without spaces and spoken one by one (or a
// few together): each is a word of its own.
bool IsIdeograph(const unsigned char* text, size_t at, size_t end, bool utf8)
{
    const size_t n = utf8 ? Utf8::SequenceLength(text[at]) : 0;
    if (n < 3 || at + n > end)
        return false;
    const uint32_t cp = Utf8::CodePoint(text + at, n);
    return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0x20000 && cp <= 0x2FFFF);
}

} // namespace

SpeechWordLocator::SpeechWordLocator(const char* text, size_t size)
    : m_text(reinterpret_cast<const unsigned char*>(text)), m_size(size)
{
}

size_t SpeechWordLocator::LeadingMarkLength(size_t at, size_t end, bool utf8) const
{
    const unsigned char c = m_text[at];
    if (IsAsciiMark(c))
        return 1;
    if (!utf8)
        return IsLatin1Mark(c) ? 1 : 0;
    for (const char* mark : kUtf8Marks) {
        const size_t n = std::strlen(mark);
        if (at + n <= end && std::memcmp(m_text + at, mark, n) == 0)
            return n;
    }
    return 0;
}

size_t SpeechWordLocator::TrailingMarkLength(size_t begin, size_t at, bool utf8) const
{
    // `at` is one past the last byte of the token.
    const unsigned char c = m_text[at - 1];
    if (IsAsciiMark(c))
        return 1;
    if (!utf8)
        return IsLatin1Mark(c) ? 1 : 0;
    for (const char* mark : kUtf8Marks) {
        const size_t n = std::strlen(mark);
        if (at >= begin + n && std::memcmp(m_text + at - n, mark, n) == 0)
            return n;
    }
    return 0;
}

bool SpeechWordLocator::Locate(size_t bytePos, const SpeechTextSegment& segment, size_t& wordPos,
                               size_t& wordLen, size_t engineEnd)
{
    const size_t begin = segment.begin;
    const size_t end = segment.end < m_size ? segment.end : m_size;
    if (bytePos < begin)
        bytePos = begin;
    if (bytePos >= end)
        return false;

    const bool utf8 = segment.utf8;
    size_t start = bytePos;
    while (start < end) {
        const size_t n = BreakLength(m_text, start, end, utf8);
        if (!n)
            break;
        start += n;
    }
    if (start == end)
        return false;
    size_t stop;
    if (IsIdeograph(m_text, start, end, utf8)) {
        stop = start + CharLength(m_text, start, end, utf8);
    } else {
        while (start > begin) {
            const size_t previous = PreviousChar(m_text, start, begin, utf8);
            if (BreakLength(m_text, previous, end, utf8) || IsIdeograph(m_text, previous, end, utf8))
                break;
            start = previous;
        }
        stop = start;
        while (stop < end && !BreakLength(m_text, stop, end, utf8) && !IsIdeograph(m_text, stop, end, utf8))
            stop += CharLength(m_text, stop, end, utf8);
    }
    // A voice that takes letters written together as one word says how far it reaches.
    while (stop < end && stop < engineEnd && !BreakLength(m_text, stop, end, utf8))
        stop += CharLength(m_text, stop, end, utf8);

    if (m_reportedAny && start < m_reportedEnd)
        return false; // an event inside the word reported before
    m_reportedAny = true;
    m_reportedEnd = stop;

    size_t s = start, e = stop;
    while (s < e) {
        const size_t n = LeadingMarkLength(s, e, segment.utf8);
        if (!n)
            break;
        s += n;
    }
    while (e > s) {
        const size_t n = TrailingMarkLength(s, e, segment.utf8);
        if (!n)
            break;
        e -= n;
    }
    if (s == e) { // a token of marks only: report it whole
        s = start;
        e = stop;
    }
    wordPos = s;
    wordLen = e - s;
    return true;
}
