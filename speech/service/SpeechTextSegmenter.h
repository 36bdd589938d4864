// Cuts a text handed to SpeakText into short segments for the synthesizer.
//
// Synthesis runs ahead of playback one segment at a time, so a segment must be small
// (its audio is held in memory) and finding the next cut must never look at more than
// a bounded window of the text: the first sound of a 100 MB text comes as soon as that
// of one word. Cuts fall after a sentence end where one is near, else after a clause
// mark, else at white space, else (one endless word) at a character boundary.
// Each segment also decides its own encoding: UTF-8 when its bytes are valid UTF-8,
// otherwise Latin-1 (one byte, one character).
#ifndef NARRIX_SPEECH_SERVICE_SPEECHTEXTSEGMENTER_H
#define NARRIX_SPEECH_SERVICE_SPEECHTEXTSEGMENTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SpeechTextSegment {
    size_t begin = 0;          // byte offset of the first byte in the whole text
    size_t end = 0;            // one past the last byte
    bool utf8 = true;          // false: read the bytes as Latin-1
    bool endsSentence = false; // cut after a sentence or line end, or at the end of the text
};

class SpeechTextSegmenter {
public:
    // The text must outlive the segmenter. maxBytes bounds a segment's length.
    SpeechTextSegmenter(const char* text, size_t size, size_t maxBytes = 500);

    // The next segment; false once the whole text has been handed out.
    bool Next(SpeechTextSegment& segment);

    // The segment as UTF-8 for the engine (zero bytes become spaces), and for each of
    // its characters the byte offset, relative to segment.begin, where it starts; one
    // more entry holds the segment's length.
    static std::string EngineText(const char* text, const SpeechTextSegment& segment,
                                  std::vector<uint32_t>& charOffsets);

private:
    size_t CutAfter(size_t from) const;

    const char* m_text;
    size_t m_size;
    size_t m_maxBytes;
    size_t m_pos = 0;
};

#endif
