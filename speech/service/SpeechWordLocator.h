// Turns the synthesizer's word events into the words a reader sees in the text.
//
// espeak-ng reports a word event at a character position of the segment it was given;
// it reports several events for one number ("1234"), events inside one hyphenated or
// apostrophed token, and events of length zero. The locator maps each event's byte
// position to the token at or after it, trims the token of leading and trailing
// punctuation ("Hello," -> "Hello") and drops events that fall in the token reported
// before, so that every word is reported once, in text order. Tokens are delimited by
// white space, no-break spaces and CJK punctuation; a Chinese or Japanese ideograph,
// written without spaces and voiced one by one, is a token of its own.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHWORDLOCATOR_H
#define NARRIX_SPEECH_SERVICE_SPEECHWORDLOCATOR_H

#include <cstddef>

#include "speech/service/SpeechTextSegmenter.h"

class SpeechWordLocator {
public:
    // The text must outlive the locator.
    SpeechWordLocator(const char* text, size_t size);

    // bytePos: where the engine's event points, as a byte offset in the whole text,
    // inside `segment`; engineEnd: where the engine's word ends, if known (ideographs
    // and kana the engine voices as one word are reported as one). True and the word's
    // range when the event starts a new word.
    bool Locate(size_t bytePos, const SpeechTextSegment& segment, size_t& wordPos, size_t& wordLen,
                size_t engineEnd = 0);

private:
    size_t LeadingMarkLength(size_t at, size_t end, bool utf8) const;
    size_t TrailingMarkLength(size_t begin, size_t at, bool utf8) const;

    const unsigned char* m_text;
    size_t m_size;
    size_t m_reportedEnd = 0; // end of the last reported token, untrimmed
    bool m_reportedAny = false;
};

#endif
