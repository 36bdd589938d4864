// The rewritten text of a segment and its map back; see SpeechRewrittenText.h.
#include "speech/service/SpeechRewrittenText.h"

#include <algorithm>

#include "base/Utf8.h"

void SpeechRewrittenText::Clear(uint32_t originalChars, size_t bytes)
{
    m_text.clear();
    m_spans.clear();
    m_text.reserve(bytes);
    m_spans.reserve(bytes);
    m_originalChars = originalChars;
}

void SpeechRewrittenText::Append(const char* bytes, size_t size, Span span)
{
    m_text.append(bytes, size);
    // One span for each byte, in step with m_text, since At looks up by byte.
    m_spans.insert(m_spans.end(), size, span);
}

void SpeechRewrittenText::AppendOriginal(const char* bytes, size_t size, uint32_t first)
{
    m_text.append(bytes, size);
    uint32_t index = first;
    for (size_t i = 0; i < size; ++i) {
        // Only a lead byte starts a new character; the bytes of a two-byte "é" share one span.
        if (i > 0 && !Utf8::IsContinuation(static_cast<unsigned char>(bytes[i])))
            ++index;
        m_spans.push_back({index, index + 1});
    }
}

// For "SQL" rewritten to "sequel", position 1 and length 6 cover bytes 0 to 5, all with span [0,
// 3), and become position 1 and length 3. Without offsets both values stay as they are.
void SpeechRewrittenText::MapEvent(const std::vector<uint32_t>& charOffsets, int& position, int& length) const
{
    if (charOffsets.empty())
        return;
    const size_t last = charOffsets.size() - 1; // the end entry
    // Positions before the start or past the end are clamped to valid entries.
    const size_t first = std::min<size_t>(position > 0 ? static_cast<size_t>(position - 1) : 0, last);
    const size_t end = std::min<size_t>(first + static_cast<size_t>(std::max(length, 0)), last);
    const size_t byte = charOffsets[first];
    const size_t endByte = charOffsets[end];
    const Span begin = At(byte);
    uint32_t to = begin.begin;
    // The end is exclusive, so the last byte covered decides it; an event of no length stays
    // empty.
    if (endByte > byte)
        to = std::max(to, At(endByte - 1).end);
    position = static_cast<int>(begin.begin) + 1;
    length = static_cast<int>(to - begin.begin);
}
