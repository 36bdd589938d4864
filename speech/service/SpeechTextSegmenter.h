// Cuts a text handed to SpeakText into short segments for the synthesizer.
//
// Synthesis runs ahead of playback one segment at a time, so a segment must be small
// (its audio is held in memory) and finding the next cut must never look at more than
// a bounded window of the text: the first sound of a 100 MB text comes as soon as that
// of one word. Cuts fall after a sentence end where one is near, else after a clause
// mark, else at white space, else (one endless word) at a character boundary.
// Each segment also decides its own encoding: UTF-8 when its bytes are valid UTF-8,
// otherwise Latin-1 (one byte, one character).
//
// A text with speech markup (see SpeechMarkup) is cut the same way, but never inside a
// tag, and an element that spans a cut is closed at the end of the one segment and
// opened again, with the same start tag, at the start of the next: each segment is
// markup of its own that speaks as that part of the whole would.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHTEXTSEGMENTER_H
#define NARRIX_SPEECH_SERVICE_SPEECHTEXTSEGMENTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "speech/service/SpeechMarkup.h"

struct SpeechTextSegment {
    size_t begin = 0;          // byte offset of the first byte in the whole text
    size_t end = 0;            // one past the last byte
    bool utf8 = true;          // false: read the bytes as Latin-1
    bool endsSentence = false; // cut after a sentence or line end, or at the end of the text
    bool markup = false;       // the bytes are speech markup
    // Markup: the start tags of the elements open where the segment begins, and the end
    // tags of those open where it ends (UTF-8).
    std::string openTags, closeTags;
};

class SpeechTextSegmenter {
public:
    static const size_t kMaxBytes = 500;

    // The text must outlive the segmenter. maxBytes bounds a segment's length (with
    // markup, a tag that does not fit is taken whole: up to SpeechMarkup::kMaxTagBytes
    // more).
    SpeechTextSegmenter(const char* text, size_t size, size_t maxBytes = kMaxBytes, bool markup = false);

    // The next segment; false once the whole text has been handed out.
    bool Next(SpeechTextSegment& segment);

    // The segment as UTF-8 for the engine, and for each of its characters the byte
    // offset, relative to segment.begin, where it starts; one more entry holds the
    // segment's length. Zero bytes become spaces. Markup: the open elements are
    // re-opened before and closed after the segment's own bytes (their characters point
    // at its start and its end), and text characters that are not markup are escaped
    // (each character of an escape points at the character it stands for). What an
    // engine needs beyond this is its own business (SpeechEspeakText).
    static std::string EngineText(const char* text, const SpeechTextSegment& segment,
                                  std::vector<uint32_t>& charOffsets);

private:
    size_t CutAfter(size_t from) const;
    size_t MarkupCutAfter(size_t from) const;
    void FollowElements(SpeechTextSegment& segment);

    const char* m_text;
    size_t m_size;
    size_t m_maxBytes;
    bool m_markup;
    size_t m_pos = 0;
    SpeechMarkup::Elements m_elements; // open where the next segment begins
};

#endif
