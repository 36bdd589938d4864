// Mapping engine word events to words of the text; see SpeechWordLocator.h.
#include "speech/service/SpeechWordLocator.h"

#include <cstring>

namespace {

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0;
}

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
                               size_t& wordLen)
{
    const size_t begin = segment.begin;
    const size_t end = segment.end < m_size ? segment.end : m_size;
    if (bytePos < begin)
        bytePos = begin;
    if (bytePos >= end)
        return false;

    size_t start = bytePos;
    if (IsSpace(m_text[start])) {
        while (start < end && IsSpace(m_text[start]))
            ++start;
        if (start == end)
            return false;
    } else {
        while (start > begin && !IsSpace(m_text[start - 1]))
            --start;
    }
    size_t stop = start;
    while (stop < end && !IsSpace(m_text[stop]))
        ++stop;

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
