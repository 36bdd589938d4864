// Mapping engine word events to words of the text; see SpeechWordLocator.h.
#include "speech/service/SpeechWordLocator.h"

#include "base/GraphemeCluster.h"
#include "base/Utf8.h"
#include "speech/service/SpeechMarkup.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0;
}

// Multi-byte UTF-8 characters that separate words as white space does: no-break space,
// ideographic space, comma and full stop, and the full-width punctuation of CJK texts.
const char* const kUtf8Breaks[] = {"\xC2\xA0",                                                     // no-break space
                                   "\xE3\x80\x80", "\xE3\x80\x81", "\xE3\x80\x82",                 // 　 、 。
                                   "\xEF\xBC\x81", "\xEF\xBC\x8C", "\xEF\xBC\x8E", "\xEF\xBC\x9A", // ！ ， ． ：
                                   "\xEF\xBC\x9B", "\xEF\xBC\x9F"};                                // ； ？

// Punctuation that clings to words and is not part of them. Symbols that are spoken
// ($, %, &, @, #, +, =) stay with their word.
bool IsAsciiMark(unsigned char c)
{
    return c != 0 && std::strchr(".,;:!?\"'()[]{}<>*_/\\`", c) != nullptr;
}

// Multi-byte UTF-8 marks: quotation marks, dashes, ellipsis, inverted ! and ?.
const char* const kUtf8Marks[] = {"\xC2\xAB",     "\xC2\xBB",     "\xC2\xA1",     "\xC2\xBF",     // « » ¡ ¿
                                  "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E", "\xE2\x80\x98", // “ ” „ ‘
                                  "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\xA6", "\xE2\x80\x93", // ’ ‚ … –
                                  "\xE2\x80\x94", "\xE2\x80\xB9", "\xE2\x80\xBA"};                // — ‹ ›

// Latin-1 marks: ¡ « » ¿.
bool IsLatin1Mark(unsigned char c)
{
    return c == 0xA1 || c == 0xAB || c == 0xBB || c == 0xBF;
}

// The length of the character at `at`, at least 1, within `end`: in UTF-8, the whole
// cluster a reader sees as one character (a letter with its accents, an emoji with its
// modifiers and joined emoji).
size_t CharLength(const unsigned char* text, size_t at, size_t end, bool utf8)
{
    if (!utf8)
        return 1;
    const size_t stop = GraphemeCluster::End(text, at, end);
    return stop > at ? stop - at : 1;
}

// The length of the code point at `at`, at least 1, within `end`.
size_t CodePointLength(const unsigned char* text, size_t at, size_t end, bool utf8)
{
    const size_t n = utf8 ? Utf8::SequenceLength(text[at]) : 1;
    return n == 0 ? 1 : at + n <= end ? n : end - at;
}

// Where the character (cluster) before `at` starts (not before `begin`).
size_t PreviousChar(const unsigned char* text, size_t at, size_t begin, size_t end, bool utf8)
{
    return utf8 ? GraphemeCluster::Start(text, begin, end, at - 1) : at - 1;
}

// Letters of any script, with the marks that join them: a word that the voice may take
// together with the next one as a phrase ("déjà vu", "per se"). Digits and symbols are
// not: numbers and emoji are spoken as several words at one place.
bool IsLetterWord(const unsigned char* text, size_t begin, size_t end, bool utf8)
{
    for (size_t at = begin; at < end;) {
        size_t n = 1;
        const uint32_t cp = utf8 ? GraphemeCluster::At(text, at, end, n) : text[at];
        at += n;
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '\'' || cp == '-')
            continue;
        if (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7)
            continue; // Latin
        if (utf8 &&
            ((cp >= 0x370 && cp <= 0x1FFF) || GraphemeCluster::Extends(cp) || (cp >= 0x3040 && cp <= 0x9FFF) ||
             (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x2FFFF)))
            continue;
        return false;
    }
    return true;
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

size_t SpeechWordLocator::BreakAt(size_t at, size_t end, const SpeechTextSegment& segment) const
{
    if (segment.markup && m_text[at] == '<') {
        const size_t tag = SpeechMarkup::TagLength(reinterpret_cast<const char*>(m_text), at, end);
        if (tag)
            return tag;
    }
    return BreakLength(m_text, at, end, segment.utf8);
}

bool SpeechWordLocator::EndsWordBefore(size_t at, const SpeechTextSegment& segment, size_t end) const
{
    size_t tagBegin, tagEnd;
    return BreakLength(m_text, at, end, segment.utf8) || IsIdeograph(m_text, at, end, segment.utf8) ||
        (segment.markup && m_text[at] == '>' &&
         SpeechMarkup::InTag(reinterpret_cast<const char*>(m_text), segment.begin, at, end, tagBegin, tagEnd));
}

bool SpeechWordLocator::EntityEndsAt(size_t begin, size_t at) const
{
    for (size_t p = at; p-- > begin && at - p <= 12;)
        if (m_text[p] == '&')
            return SpeechMarkup::EntityLength(reinterpret_cast<const char*>(m_text), p, at) == at - p;
    return false;
}

size_t SpeechWordLocator::LeadingMarkLength(size_t at, size_t end, bool utf8) const
{
    size_t n = 0;
    const unsigned char c = m_text[at];
    if (IsAsciiMark(c)) {
        n = 1;
    } else if (!utf8) {
        n = IsLatin1Mark(c) ? 1 : 0;
    } else {
        for (const char* mark : kUtf8Marks) {
            const size_t k = std::strlen(mark);
            if (at + k <= end && std::memcmp(m_text + at, mark, k) == 0)
                n = k;
        }
    }
    // A mark that carries a combining sign or a variation selector ("*" of the keycap
    // emoji "*️⃣") is part of a character, not punctuation.
    return n && CharLength(m_text, at, end, utf8) == n ? n : 0;
}

size_t SpeechWordLocator::TrailingMarkLength(size_t begin, size_t at, bool utf8) const
{
    // `at` is one past the last byte of the token.
    size_t n = 0;
    const unsigned char c = m_text[at - 1];
    if (IsAsciiMark(c)) {
        n = 1;
    } else if (!utf8) {
        n = IsLatin1Mark(c) ? 1 : 0;
    } else {
        for (const char* mark : kUtf8Marks) {
            const size_t k = std::strlen(mark);
            if (at >= begin + k && std::memcmp(m_text + at - k, mark, k) == 0)
                n = k;
        }
    }
    return n && (!utf8 || GraphemeCluster::Start(m_text, begin, at, at - 1) == at - n) ? n : 0;
}

bool SpeechWordLocator::Locate(size_t bytePos, const SpeechTextSegment& segment, size_t& wordPos, size_t& wordLen,
                               size_t engineEnd)
{
    const size_t begin = segment.begin;
    const size_t end = segment.end < m_size ? segment.end : m_size;
    const bool utf8 = segment.utf8;

    // A voice that speaks two words as one phrase ("déjà vu", "per se") reports the
    // second one character after the first, with the first one's length: that word is
    // the next one of the text. Numbers and emoji, which also give several events at
    // one place, are no words of letters.
    const bool secondOfPhrase = m_reportedAny && m_reportedLetters && engineEnd > 0 && m_lastEventEnd > 0 &&
        bytePos > m_lastEventPos && m_lastEventPos >= begin && m_lastEventEnd < end &&
        bytePos == m_lastEventPos + CodePointLength(m_text, m_lastEventPos, end, utf8) &&
        engineEnd == m_lastEventEnd + CodePointLength(m_text, m_lastEventEnd, end, utf8);
    m_lastEventPos = bytePos;
    m_lastEventEnd = engineEnd;

    if (bytePos < begin)
        bytePos = begin;
    if (bytePos >= end)
        return false;
    size_t tagBegin, tagEnd;
    if (segment.markup &&
        SpeechMarkup::InTag(reinterpret_cast<const char*>(m_text), begin, bytePos, end, tagBegin, tagEnd))
        bytePos = tagEnd; // an event in a tag: the word after it
    if (secondOfPhrase && bytePos < m_reportedEnd)
        bytePos = m_reportedEnd;

    size_t start = bytePos;
    while (start < end) {
        const size_t n = BreakAt(start, end, segment);
        if (!n)
            break;
        start += n;
    }
    if (start >= end)
        return false;
    size_t stop;
    if (IsIdeograph(m_text, start, end, utf8)) {
        stop = start + CharLength(m_text, start, end, utf8);
    } else {
        if (utf8)
            start = GraphemeCluster::Start(m_text, begin, end, start);
        while (start > begin) {
            const size_t previous = PreviousChar(m_text, start, begin, end, utf8);
            if (EndsWordBefore(previous, segment, end))
                break;
            start = previous;
        }
        stop = start;
        while (stop < end && !BreakAt(stop, end, segment) && !IsIdeograph(m_text, stop, end, utf8))
            stop += CharLength(m_text, stop, end, utf8);
    }
    // A voice that takes letters written together as one word says how far it reaches.
    while (stop < end && stop < engineEnd && !BreakAt(stop, end, segment))
        stop += CharLength(m_text, stop, end, utf8);

    if (stop <= start)
        return false; // a combining mark on white space: it makes no word
    if (m_reportedAny && start < m_reportedEnd)
        return false; // an event inside the word reported before
    m_reportedAny = true;
    m_reportedEnd = stop;

    size_t s = start, e = stop;
    while (s < e) {
        const size_t n = LeadingMarkLength(s, e, utf8);
        if (!n)
            break;
        s += n;
    }
    while (e > s) {
        const size_t n = TrailingMarkLength(s, e, utf8);
        if (!n || (segment.markup && EntityEndsAt(s, e)))
            break; // "&amp;" keeps its ';'
        e -= n;
    }
    if (s == e) { // a token of marks only: report it whole
        s = start;
        e = stop;
    }
    if (utf8)
        GraphemeCluster::Widen(m_text, begin, end, s, e);
    m_reportedLetters = IsLetterWord(m_text, s, e, utf8);
    wordPos = s;
    wordLen = e - s;
    return true;
}
