// Turns the synthesizer's word events into the words a reader sees in the text.
//
// espeak-ng reports a word event at a character position of the segment it was given;
// it reports several events for one number ("1234"), events inside one hyphenated or
// apostrophed token, and events of length zero. The locator maps each event's byte
// position to the token at or after it, trims the token of leading and trailing
// punctuation ("Hello," -> "Hello") and drops events that fall in the token reported
// before, so that every word is reported once, in text order. Tokens are delimited by
// white space, no-break spaces and CJK punctuation (and, in markup, by tags, in which
// no word is ever found); a Chinese or Japanese ideograph, written without spaces and
// voiced one by one, is a token of its own.
//
// A reported range always covers whole characters as a reader sees them: an accent
// written as a combining sign, a variation selector, an emoji's skin-tone modifier and
// emoji joined by zero-width joiners stay with the character they belong to. When the
// voice speaks two words as one phrase ("déjà vu") and places the second inside the
// first, the second event is reported as the next word of the text.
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
    // The length of the white space, separator or (markup) tag at `at`, or 0.
    size_t BreakAt(size_t at, size_t end, const SpeechTextSegment& segment) const;
    // True when the character at `at` ends any word before it.
    bool EndsWordBefore(size_t at, const SpeechTextSegment& segment, size_t end) const;
    // True when an entity of markup ("&amp;") ends at `at`, within [begin, at).
    bool EntityEndsAt(size_t begin, size_t at) const;
    size_t LeadingMarkLength(size_t at, size_t end, bool utf8) const;
    size_t TrailingMarkLength(size_t begin, size_t at, bool utf8) const;

    const unsigned char* m_text;
    size_t m_size;
    size_t m_reportedEnd = 0; // end of the last reported token, untrimmed
    bool m_reportedAny = false;
    bool m_reportedLetters = false;                // the last reported word is letters only
    size_t m_lastEventPos = 0, m_lastEventEnd = 0; // the last event as given
};

#endif
