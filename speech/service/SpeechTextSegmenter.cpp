// Cutting a text into synthesizer segments; see SpeechTextSegmenter.h.
#include "speech/service/SpeechTextSegmenter.h"

#include "base/Utf8.h"

#include <algorithm>

namespace {

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

SpeechTextSegmenter::SpeechTextSegmenter(const char* text, size_t size, size_t maxBytes)
    : m_text(text), m_size(size), m_maxBytes(maxBytes < 8 ? 8 : maxBytes)
{
}

size_t SpeechTextSegmenter::CutAfter(size_t from) const
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(m_text);
    const size_t limit = from + m_maxBytes; // exclusive end of the window, < m_size
    // Sentence and clause cuts are only taken in the later part of the window so that
    // segments do not become tiny; white space anywhere will do.
    const size_t least = from + m_maxBytes / 4;
    size_t clauseCut = 0, spaceCut = 0;
    for (size_t i = limit; i > from + 1; --i) {
        // A cut at i: the segment is [from, i).
        const unsigned char before = t[i - 1];
        if (!IsSpace(before))
            continue;
        if (before == '\n' && i > least)
            return i;
        // i - 1 is white space: look at what precedes it.
        const unsigned char mark = t[i - 2];
        if (i > least && (mark == '.' || mark == '!' || mark == '?'))
            return i;
        if (!clauseCut && i > least && (mark == ',' || mark == ';' || mark == ':'))
            clauseCut = i;
        if (!spaceCut)
            spaceCut = i;
    }
    if (clauseCut)
        return clauseCut;
    if (spaceCut)
        return spaceCut;
    // One word longer than the window: cut at a character boundary.
    size_t cut = limit;
    for (int back = 0; back < 3 && cut > from + 1 && Utf8::IsContinuation(t[cut]); ++back)
        --cut;
    return cut;
}

bool SpeechTextSegmenter::Next(SpeechTextSegment& segment)
{
    if (m_pos >= m_size)
        return false;
    segment.begin = m_pos;
    if (m_size - m_pos <= m_maxBytes) {
        segment.end = m_size;
        segment.endsSentence = true;
    } else {
        segment.end = CutAfter(m_pos);
        const unsigned char* t = reinterpret_cast<const unsigned char*>(m_text);
        const unsigned char last = t[segment.end - 1];
        const unsigned char mark = segment.end >= m_pos + 2 ? t[segment.end - 2] : 0;
        segment.endsSentence =
            last == '\n' || (IsSpace(last) && (mark == '.' || mark == '!' || mark == '?'));
    }
    segment.utf8 = Utf8::IsValid(m_text + segment.begin, segment.end - segment.begin);
    m_pos = segment.end;
    return true;
}

std::string SpeechTextSegmenter::EngineText(const char* text, const SpeechTextSegment& segment,
                                            std::vector<uint32_t>& charOffsets)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text) + segment.begin;
    const size_t n = segment.end - segment.begin;
    std::string out;
    out.reserve(segment.utf8 ? n : n * 2);
    charOffsets.clear();
    charOffsets.reserve(n + 1);
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        charOffsets.push_back(static_cast<uint32_t>(i));
        if (c == 0) {
            out.push_back(' ');
            ++i;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (!segment.utf8) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            ++i;
        } else {
            const size_t len = std::max<size_t>(1, Utf8::SequenceLength(c)); // 2 to 4: the segment is UTF-8
            out.append(reinterpret_cast<const char*>(s + i), len);
            i += len;
        }
    }
    charOffsets.push_back(static_cast<uint32_t>(n));
    return out;
}
