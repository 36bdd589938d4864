// A segment's text as the pronunciation rules rewrote it, with the way back to the text
// it was made from.
//
// Every byte of the rewritten text knows the characters of the original it stands for:
// a byte no rule touched stands for its own character, a byte a rule put in for the
// whole of what that rule's match covered. So an engine event on "sequel" maps back to
// all of "SQL", each of the three words "structured query language" put in for "SQL"
// to "SQL" again, and an event on a word no rule touched to exactly that word. The same
// idea as SpokenText's map from service bytes to editor characters, one step closer to
// the engine.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHREWRITTENTEXT_H
#define NARRIX_SPEECH_SERVICE_SPEECHREWRITTENTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SpeechRewrittenText {
public:
    // Characters [begin, end) of the original text.
    struct Span {
        uint32_t begin;
        uint32_t end;
    };

    // Starts over, for an original of `originalChars` characters, with room for about
    // `bytes` bytes.
    void Clear(uint32_t originalChars, size_t bytes = 0);
    // Appends `size` bytes that all stand for `span`.
    void Append(const char* bytes, size_t size, Span span);
    // Appends `size` bytes copied from the original, whose first character is character
    // `first` of it: each character stands for itself.
    void AppendOriginal(const char* bytes, size_t size, uint32_t first);

    const std::string& Text() const { return m_text; }
    // What byte `at` stands for; past the end, the empty span at the original's end.
    Span At(size_t at) const { return at < m_spans.size() ? m_spans[at] : Span{m_originalChars, m_originalChars}; }

    // Maps an engine event back onto the original: `position` (1-based) and `length`
    // count characters of the text the engine was given, which was made from Text()
    // with `charOffsets` (for each of its characters the byte of Text() it comes from,
    // and one more entry for the end, as SpeechTextSegmenter::EngineText gives them).
    // Afterwards they count characters of the original.
    void MapEvent(const std::vector<uint32_t>& charOffsets, int& position, int& length) const;

private:
    std::string m_text;
    std::vector<Span> m_spans; // one a byte of m_text
    uint32_t m_originalChars = 0;
};

#endif
