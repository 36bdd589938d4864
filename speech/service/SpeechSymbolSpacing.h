// Where a space goes between two characters of a text before espeak-ng reads it, and
// which characters it gets a stand-in for.
//
// espeak-ng 1.51 reads the dictionary of a translator it has freed when it switches the
// language it reads foreign letters with (English for Latin letters, Hindi for
// Devanagari) while the one it switches from is still at work. Five kinds of text
// lead there; a space or a stand-in that changes nothing that is said avoids them:
//  - IndicRunsApart: a run of Devanagari or Bengali characters (their
//    signs, joiners and selectors included) that touches any other character: a mark
//    ("न?य"), a Latin letter, a sign of the other script. A space goes between the two;
//    the engine says the same, with the same pauses.
//  - SymbolsApart: a symbol the engine speaks as a word touching another mark or
//    symbol ("as=(wonderful" with the Hindi voice, "12%)...", "as©(...", "×©" with the
//    Korean one, an emoji before a quote, a variation selector, a skin tone or a
//    joiner). A space goes between the two; an emoji sequence is then read as the
//    emoji it joins, "C++" as "C+ +" (the same words; "$$" the Hindi voice says not at
//    all, "$ $" it does). The symbols are $ % * + =, the signs of the Latin-1 block such
//    as © and °, currency, letterlike signs such as ™, arrows, technical and
//    mathematical signs, shapes, dingbats and emoji.
//  - StandIns: espeak-ng fails on the digits of seven Indic scripts (Bengali,
//    Gurmukhi, Gujarati, Tamil, Kannada, Malayalam, Sinhala) with any voice but that of
//    the script, and on about 250 signs and unassigned code points of the Greek, Indic,
//    Georgian and archaic Hangul blocks, which no voice reads (the script's own spells
//    out the code point), even alone: all the characters from U+0080 to U+FFFF and of
//    the emoji and symbol planes that fail "hello X" with the English or the Hindi
//    voice. A digit goes to the engine as the ASCII digit, which every voice reads as
//    the same number in its own language; such a sign as a space, and so does a
//    control character (one touching a skin tone failed as a mark does).
//  - ScriptRunsApart: letters of two scripts in one word ("sՌe",
//    Latin and Armenian), each read with another language. A space goes between them.
//  - WordMarksApart: a question mark or an apostrophe (', ‘, ’; but in Greek also a
//    full stop or a comma) between two letters of a Greek, Armenian, Gurmukhi,
//    Gujarati, Kannada, Malayalam, Sinhala or Hangul word ("정말?네", "σ'αγαπώ") with
//    any voice but the script's own. A space goes after the marks: "정말? 네",
//    "σ' αγαπώ". CyrillicWordMarksApart: the same in Cyrillic words, for the voices
//    that read Cyrillic as a foreign script (Latvian); others keep "п'ять" whole.
// The espeak-ng engine applies them (SpeechEspeakText), as each voice needs them.
//
// Fed the characters of a text one by one (markup tags left out, escapes and entities
// as the characters they stand for), it tells before which of them a space is put in.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSYMBOLSPACING_H
#define NARRIX_SPEECH_SERVICE_SPEECHSYMBOLSPACING_H

#include <cstdint>

class SpeechSymbolSpacing {
public:
    enum Rules {
        None = 0,
        IndicRunsApart = 1,
        SymbolsApart = 2,
        StandIns = 4,
        ScriptRunsApart = 8,
        WordMarksApart = 16,
        CyrillicWordMarksApart = 32,
    };

    enum Kind {
        Space,  // ASCII white space: nothing touches across it (the engine reads a
                // no-break space as a mark: "+\u00A0+" fails as "++" does)
        Word,   // letters and digits of the main alphabets (Latin, Greek, Cyrillic, Indic, CJK)
        Mark,   // all else: punctuation, other scripts; a combining sign, joiner or
                // selector after a mark
        Symbol, // a sign the engine speaks as a word
    };

    static Kind KindOf(uint32_t cp);

    // StandIns: what the engine gets in place of `cp` (an ASCII digit or a space),
    // or 0 to keep it.
    static char StandIn(uint32_t cp);

    explicit SpeechSymbolSpacing(int rules) : m_rules(rules) { }

    // What the engine gets in place of `cp` under these rules, or 0 to keep it.
    char StandInFor(uint32_t cp) const { return m_rules & StandIns ? StandIn(cp) : 0; }

    // The next character; true when a space goes before it.
    bool Next(uint32_t cp);

private:
    // The block of 128 code points a character is in (ASCII: 0), or -1 for white space.
    static int BlockOf(uint32_t cp, Kind kind) { return kind == Space ? -1 : static_cast<int>(cp >> 7); }
    static bool IsIndic(int block) { return block == (0x0900 >> 7) || block == (0x0980 >> 7); }
    // The script of a letter: Latin (ASCII letters and digits included), Greek, Cyrillic,
    // Armenian, Hangul, Han (with kana), another script spread over blocks by its first
    // block of 128, else its own block of 128; kNeutral for punctuation, symbols and
    // white space.
    enum {
        kNeutral = -1,
        kLatin,
        kGreek,
        kCyrillic,
        kArmenian,
        kHangul,
        kHan,
        kOtherScripts
    };
    static int ScriptOf(uint32_t cp);
    // WordMarksApart: whether words of `script` fail with a question mark or an
    // apostrophe inside under these rules.
    bool MarksFail(int script) const;
    bool SymbolSpace(Kind kind);

    int m_rules;
    Kind m_last = Space;
    int m_lastBlock = -1;
    int m_lastScript = kNeutral;
    bool m_afterJoiner = false;  // the last character was a zero-width joiner or non-joiner
    int m_wordScript = kNeutral; // the script of the last letter, until white space
    bool m_wordMark = false;     // a question mark or apostrophe since that letter
};

#endif
