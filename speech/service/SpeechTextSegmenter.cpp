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

SpeechTextSegmenter::SpeechTextSegmenter(const char* text, size_t size, size_t maxBytes, bool markup)
    : m_text(text), m_size(size), m_maxBytes(maxBytes < 8 ? 8 : maxBytes), m_markup(markup)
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

// The same preferences as CutAfter, found by a forward scan that steps over tags: white
// space inside a tag is no place to cut. Without white space the cut falls after a tag,
// or before a tag that does not fit; a tag longer than the window is taken whole.
size_t SpeechTextSegmenter::MarkupCutAfter(size_t from) const
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(m_text);
    const size_t limit = from + m_maxBytes; // < m_size
    const size_t least = from + m_maxBytes / 4;
    size_t sentenceCut = 0, clauseCut = 0, spaceCut = 0, tagCut = 0;
    for (size_t i = from; i < limit;) {
        const size_t tag = SpeechMarkup::TagLength(m_text, i, m_size);
        if (tag) {
            if (i + tag > limit)
                return tagCut ? tagCut : i > from ? i : i + tag;
            i += tag;
            tagCut = i;
            continue;
        }
        const size_t cut = i + 1;
        if (IsSpace(t[i]) && i > from) {
            const unsigned char mark = t[i - 1];
            if (cut > least && (t[i] == '\n' || mark == '.' || mark == '!' || mark == '?'))
                sentenceCut = cut;
            else if (cut > least && (mark == ',' || mark == ';' || mark == ':'))
                clauseCut = cut;
            spaceCut = cut;
        }
        i = cut;
    }
    if (sentenceCut)
        return sentenceCut;
    if (clauseCut)
        return clauseCut;
    if (spaceCut)
        return spaceCut;
    if (tagCut)
        return tagCut;
    size_t cut = limit;
    for (int back = 0; back < 3 && cut > from + 1 && Utf8::IsContinuation(t[cut]); ++back)
        --cut;
    return cut;
}

// Follows the segment's tags through the open elements and records those to re-open
// before it and to close after it.
void SpeechTextSegmenter::FollowElements(SpeechTextSegment& segment)
{
    segment.openTags = m_elements.StartTags();
    for (size_t i = segment.begin; i < segment.end;) {
        const size_t tag = SpeechMarkup::TagLength(m_text, i, segment.end);
        if (!tag) {
            ++i;
            continue;
        }
        std::vector<uint32_t> unused;
        SpeechTextSegment bytes;
        bytes.begin = i;
        bytes.end = i + tag;
        bytes.utf8 = segment.utf8;
        m_elements.Follow(EngineText(m_text, bytes, unused)); // as UTF-8
        i += tag;
    }
    segment.closeTags = m_elements.EndTags();
}

bool SpeechTextSegmenter::Next(SpeechTextSegment& segment)
{
    if (m_pos >= m_size)
        return false;
    segment.begin = m_pos;
    segment.markup = m_markup;
    if (m_size - m_pos <= m_maxBytes) {
        segment.end = m_size;
        segment.endsSentence = true;
    } else {
        segment.end = m_markup ? MarkupCutAfter(m_pos) : CutAfter(m_pos);
        const unsigned char* t = reinterpret_cast<const unsigned char*>(m_text);
        const unsigned char last = t[segment.end - 1];
        const unsigned char mark = segment.end >= m_pos + 2 ? t[segment.end - 2] : 0;
        segment.endsSentence = last == '\n' || (IsSpace(last) && (mark == '.' || mark == '!' || mark == '?'));
    }
    segment.utf8 = Utf8::IsValid(m_text + segment.begin, segment.end - segment.begin);
    if (m_markup)
        FollowElements(segment);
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
    // Markup that stands for no character of the segment: each of its characters
    // points at `offset`.
    auto addMarkup = [&](const std::string& markup, size_t offset) {
        for (unsigned char c : markup)
            if (!Utf8::IsContinuation(c))
                charOffsets.push_back(static_cast<uint32_t>(offset));
        out += markup;
    };
    if (segment.markup)
        addMarkup(segment.openTags, 0);
    size_t tagEnd = 0;    // markup: the end of the tag being copied
    size_t entityEnd = 0; // markup: the end of the entity being copied
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (segment.markup && i >= tagEnd && i >= entityEnd) {
            const char* escape = nullptr;
            if (c == '<') {
                tagEnd = i + SpeechMarkup::TagLength(text + segment.begin, i, n);
                escape = tagEnd > i ? nullptr : "&lt;";
            } else if (c == '&') {
                entityEnd = i + SpeechMarkup::EntityLength(text + segment.begin, i, n);
                escape = entityEnd > i ? nullptr : "&amp;";
            } else if (c == '>') {
                escape = "&gt;";
            }
            if (escape) {
                addMarkup(escape, i);
                ++i;
                continue;
            }
        }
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
            const size_t len = std::max<size_t>(1, Utf8::SequenceLength(c));
            out.append(reinterpret_cast<const char*>(s + i), len); // 2 to 4: the segment is UTF-8
            i += len;
        }
    }
    if (segment.markup)
        addMarkup(segment.closeTags, n);
    charOffsets.push_back(static_cast<uint32_t>(n));
    return out;
}
