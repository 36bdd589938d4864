// Where a space goes between two characters of a text before espeak-ng reads it.
//
// espeak-ng 1.51 reads the dictionary of a translator it has freed when, inside one
// word, it switches the language it reads foreign letters with (English for Latin
// letters, Hindi for Devanagari) while the one it switches from is still at work. Two
// kinds of text lead there, and a space that changes nothing that is said avoids both:
//  - IndicRunsApart, for every voice: a run of Devanagari or Bengali characters (their
//    signs, joiners and selectors included) that touches any other character: a mark
//    ("न?य"), a Latin letter, a sign of the other script. A space goes between the two;
//    the engine says the same, with the same pauses.
//  - SymbolsApart, for the Hindi voice (and markup, which may switch to it): a symbol it
//    speaks as a word touching another mark before a Latin word ("as=(wonderful",
//    "12%)...", "as©(...", an emoji before a quote, a variation selector, a skin tone
//    or a joiner). A space goes between the two; an emoji sequence is then read as the
//    emoji it joins. The symbols are $ % * + =, the signs of the Latin-1 block such as
//    © and °, currency, letterlike signs such as ™, arrows, technical and mathematical
//    signs, shapes, dingbats and emoji. Two of the ASCII symbols stay together ("==",
//    "C++"): the engine reads them safely and the pair may mean something.
// The engine tells which rules a voice needs (SpeechEngine::SpacingRules).
//
// Fed the characters of a text one by one (markup tags left out), it tells before
// which of them a space is put in.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSYMBOLSPACING_H
#define NARRIX_SPEECH_SERVICE_SPEECHSYMBOLSPACING_H

#include <cstdint>

class SpeechSymbolSpacing {
public:
    enum Rules {
        None = 0,
        IndicRunsApart = 1,
        SymbolsApart = 2,
    };

    enum Kind {
        Space,  // white space: nothing touches across it
        Word,   // letters and digits of the main alphabets (Latin, Greek, Cyrillic, Indic, CJK)
        Mark,   // all else: punctuation, other scripts; a combining sign, joiner or
                // selector after a mark
        Symbol, // a sign the engine speaks as a word
    };

    static Kind KindOf(uint32_t cp);

    explicit SpeechSymbolSpacing(int rules) : m_rules(rules) { }

    // The next character; true when a space goes before it.
    bool Next(uint32_t cp);
    // The next character is of this kind (an escape or an entity of markup, which
    // stands for a mark or a symbol, or white space); true when a space goes before it.
    bool NextOfKind(Kind kind, bool ascii = false);

private:
    // The block of 128 code points a character is in (ASCII: 0), or -1 for white space.
    static int BlockOf(uint32_t cp, Kind kind) { return kind == Space ? -1 : static_cast<int>(cp >> 7); }
    static bool IsIndic(int block) { return block == (0x0900 >> 7) || block == (0x0980 >> 7); }
    bool SymbolSpace(Kind kind, bool ascii);

    int m_rules;
    Kind m_last = Space;
    bool m_lastAscii = false;
    int m_lastBlock = -1;
    bool m_afterJoiner = false; // the last character was a zero-width joiner or non-joiner
};

#endif
