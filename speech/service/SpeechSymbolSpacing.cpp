// The spaces and stand-ins espeak-ng needs in some texts; see SpeechSymbolSpacing.h.
#include "speech/service/SpeechSymbolSpacing.h"

#include "base/GraphemeCluster.h"

#include <algorithm>

namespace {

struct Range {
    uint32_t first, last;
};

bool InRanges(uint32_t cp, const Range* ranges, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (cp >= ranges[i].first && cp <= ranges[i].last)
            return true;
    return false;
}

} // namespace

SpeechSymbolSpacing::Kind SpeechSymbolSpacing::KindOf(uint32_t cp)
{
    if (cp < 0x80) {
        if (cp == ' ' || (cp >= '\t' && cp <= '\r') || cp == 0)
            return Space;
        if ((cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'))
            return Word;
        if (cp == '$' || cp == '%' || cp == '*' || cp == '+' || cp == '=')
            return Symbol;
        return Mark; // control characters too: the engine may drop one and join its neighbours
    }
    static const Range kSymbols[] = {
        {0x00A2, 0x00A9}, {0x00AC, 0x00AC}, {0x00AE, 0x00B1}, {0x00B6, 0x00B6}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
        {0x2020, 0x2022}, {0x2030, 0x2031}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x20A0, 0x20CF}, {0x2100, 0x214F},
        {0x2190, 0x2BFF}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1FAFF},
    };
    // Letters (and digits) of the alphabets a symbol may touch; all else is a mark here:
    // a space too many in a text the engine reads is harmless, one too few is not.
    static const Range kLetters[] = {
        {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x024F}, {0x0370, 0x037D}, {0x037F, 0x0386},
        {0x0388, 0x052F}, {0x0900, 0x0963}, {0x0966, 0x0DFF}, {0x1E00, 0x1FFF}, {0x3040, 0x30FF},
        {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF},
    };
    if (InRanges(cp, kSymbols, sizeof kSymbols / sizeof *kSymbols))
        return Symbol;
    return InRanges(cp, kLetters, sizeof kLetters / sizeof *kLetters) ? Word : Mark;
}

char SpeechSymbolSpacing::StandIn(uint32_t cp)
{
    // Control characters, which a reader does not see, as white space.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == '\v' ? 0 : ' ';
    if (cp < 0x0380 || cp > 0x11FF)
        return 0;
    static const uint32_t kDigitZeros[] = {0x09E6, 0x0A66, 0x0AE6, 0x0BE6, 0x0CE6, 0x0D66, 0x0DE6};
    for (uint32_t zero : kDigitZeros)
        if (cp >= zero && cp <= zero + 9)
            return static_cast<char>('0' + (cp - zero));
    // Greek, Indic, Georgian and archaic Hangul signs and unassigned code points.
    static const Range kUnreadable[] = {
        {0x0380, 0x0385}, {0x038B, 0x038B}, {0x038D, 0x038D}, {0x03A2, 0x03A2}, {0x03F6, 0x03F6}, {0x0970, 0x0970},
        {0x09E4, 0x09E5}, {0x09F2, 0x09F3}, {0x09F7, 0x09F9}, {0x09FB, 0x09FB}, {0x09FD, 0x09FF}, {0x0A64, 0x0A65},
        {0x0A76, 0x0A77}, {0x0A7B, 0x0A7B}, {0x0A7E, 0x0A7F}, {0x0AE4, 0x0AE5}, {0x0AF0, 0x0AF8}, {0x0AFD, 0x0AFF},
        {0x0B80, 0x0B80}, {0x0B84, 0x0B84}, {0x0B8B, 0x0B8C}, {0x0B96, 0x0B98}, {0x0B9B, 0x0B9B}, {0x0B9D, 0x0B9D},
        {0x0BA0, 0x0BA2}, {0x0BA6, 0x0BA7}, {0x0BAB, 0x0BAD}, {0x0BBA, 0x0BBC}, {0x0BC4, 0x0BC4}, {0x0BD3, 0x0BD4},
        {0x0BDA, 0x0BE5}, {0x0BFB, 0x0BFF}, {0x0C80, 0x0C80}, {0x0C84, 0x0C84}, {0x0CC5, 0x0CC5}, {0x0CCE, 0x0CD2},
        {0x0CFD, 0x0D01}, {0x0D04, 0x0D04}, {0x0D0D, 0x0D0D}, {0x0D45, 0x0D45}, {0x0D49, 0x0D49}, {0x0D52, 0x0D52},
        {0x0D55, 0x0D56}, {0x0D5B, 0x0D5B}, {0x0D5E, 0x0D5F}, {0x0D62, 0x0D62}, {0x0DC7, 0x0DC9}, {0x0DCB, 0x0DCD},
        {0x0DD5, 0x0DD5}, {0x0DD7, 0x0DD7}, {0x0DE2, 0x0DE5}, {0x0DF0, 0x0DF1}, {0x0DF5, 0x0DF9}, {0x0DFB, 0x0DFF},
        {0x10C6, 0x10C6}, {0x10C8, 0x10CC}, {0x10CE, 0x10CF}, {0x1180, 0x11A7}, {0x11C3, 0x11FF},
    };
    return InRanges(cp, kUnreadable, sizeof kUnreadable / sizeof *kUnreadable) ? ' ' : 0;
}

int SpeechSymbolSpacing::ScriptOf(uint32_t cp)
{
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') ? kLatin : kNeutral;
    struct Script {
        uint32_t first, last;
        int script;
    };
    // Neutral: punctuation, symbols, emoji and modifier letters (the apostrophe of
    // "пʼять", the okina of "Oʻzbek"), which stand between any letters.
    static const Script kScripts[] = {
        {0x0080, 0x00BF, kNeutral},  {0x00D7, 0x00D7, kNeutral},   {0x00F7, 0x00F7, kNeutral},
        {0x00C0, 0x02AF, kLatin},    {0x02B0, 0x02FF, kNeutral},   {0x0370, 0x03FF, kGreek},
        {0x0400, 0x052F, kCyrillic}, {0x0530, 0x058F, kArmenian},  {0x1100, 0x11FF, kHangul},
        {0x1C80, 0x1C8F, kCyrillic}, {0x1E00, 0x1EFF, kLatin},     {0x1F00, 0x1FFF, kGreek},
        {0x2000, 0x2BFF, kNeutral},  {0x2C60, 0x2C7F, kLatin},     {0x2DE0, 0x2DFF, kCyrillic},
        {0x2E80, 0x2FFF, kHan},      {0x3000, 0x303F, kNeutral},   {0x3130, 0x318F, kHangul},
        {0x3040, 0x9FFF, kHan},      {0xA640, 0xA69F, kCyrillic},  {0xA720, 0xA7FF, kLatin},
        {0xAB30, 0xAB6F, kLatin},    {0xAC00, 0xD7AF, kHangul},    {0xF900, 0xFAFF, kHan},
        {0xFB00, 0xFB06, kLatin},    {0xFB13, 0xFB17, kArmenian},  {0xFE30, 0xFE4F, kNeutral},
        {0xFF00, 0xFFEF, kNeutral},  {0x1F000, 0x1FAFF, kNeutral}, {0x20000, 0x3FFFF, kHan},
    };
    for (const Script& s : kScripts)
        if (cp >= s.first && cp <= s.last)
            return s.script;
    // Scripts whose letters lie in more than one block of 128 (a Persian word mixes
    // U+06CC with U+0627, an Amharic one U+12A2 with U+1275) are known by their first
    // block; any other letter by its own block.
    static const Script kSpread[] = {
        {0x0590, 0x05FF, 0x0590}, {0xFB1D, 0xFB4F, 0x0590}, // Hebrew
        {0x0600, 0x06FF, 0x0600}, {0x0750, 0x077F, 0x0600}, {0x0870, 0x08FF, 0x0600},
        {0xFB50, 0xFDFF, 0x0600}, {0xFE70, 0xFEFF, 0x0600},                           // Arabic
        {0x0700, 0x074F, 0x0700}, {0x0860, 0x086F, 0x0700},                           // Syriac
        {0x0780, 0x07BF, 0x0780},                                                     // Thaana
        {0x0F00, 0x0FFF, 0x0F00},                                                     // Tibetan
        {0x1000, 0x109F, 0x1000}, {0xA9E0, 0xA9FF, 0x1000}, {0xAA60, 0xAA7F, 0x1000}, // Myanmar
        {0x10A0, 0x10FF, 0x10A0}, {0x1C90, 0x1CBF, 0x10A0}, {0x2D00, 0x2D2F, 0x10A0}, // Georgian
        {0x1200, 0x139F, 0x1200}, {0x2D80, 0x2DDF, 0x1200}, {0xAB00, 0xAB2F, 0x1200}, // Ethiopic
        {0x13A0, 0x13FF, 0x13A0}, {0xAB70, 0xABBF, 0x13A0},                           // Cherokee
        {0x1400, 0x167F, 0x1400}, {0x18B0, 0x18FF, 0x1400},                           // Canadian syllabics
        {0x1780, 0x17FF, 0x1780}, {0x19E0, 0x19FF, 0x1780},                           // Khmer
        {0x1800, 0x18AF, 0x1800},                                                     // Mongolian
        {0xA8E0, 0xA8FF, 0x0900},                                                     // Devanagari
    };
    for (const Script& s : kSpread)
        if (cp >= s.first && cp <= s.last)
            return kOtherScripts + static_cast<int>(static_cast<uint32_t>(s.script) >> 7);
    return kOtherScripts + static_cast<int>(cp >> 7); // each block of 128 a script of its own
}

bool SpeechSymbolSpacing::Next(uint32_t cp)
{
    const bool joiner = cp == 0x200C || cp == 0x200D;
    const bool extends = joiner || GraphemeCluster::Extends(cp);
    // A combining sign, a joiner or a variation selector belongs to the character before
    // it, but after a symbol or a mark the engine takes it for a mark of its own (a skin
    // tone for a symbol).
    const Kind kind = extends && m_last != Space ? (m_last == Word ? Word : std::max(Mark, KindOf(cp))) : KindOf(cp);
    // A sign of an Indic script is of its script whatever it follows.
    const int block = extends && m_last != Space && !IsIndic(BlockOf(cp, kind)) ? m_lastBlock : BlockOf(cp, kind);
    const bool indicSpace = (m_rules & IndicRunsApart) && m_lastBlock >= 0 && block >= 0 && block != m_lastBlock &&
        (IsIndic(block) || IsIndic(m_lastBlock)) && !m_afterJoiner;
    // Letters of two scripts, the joiner aside.
    const int script = extends && m_last != Space ? m_lastScript : ScriptOf(cp);
    const bool scriptSpace = (m_rules & ScriptRunsApart) && m_lastScript != kNeutral && script != kNeutral &&
        script != m_lastScript && !m_afterJoiner;
    // A question mark or apostrophe inside a word of a script that fails with it: the
    // space goes after the marks, before the word's next letter.
    // A sign of such a script right after the marks counts as its letter.
    const int own = extends && script == kNeutral ? ScriptOf(cp) : kNeutral;
    const int letter = script != kNeutral ? script : MarksFail(own) ? own : kNeutral;
    bool wordMarkSpace = false;
    if (kind == Space) {
        m_wordScript = kNeutral;
        m_wordMark = false;
    } else if (letter != kNeutral) {
        wordMarkSpace = m_wordMark && letter == m_wordScript && MarksFail(letter);
        m_wordScript = letter;
        m_wordMark = false;
    } else if (cp == '?' || cp == '\'' || cp == 0x2018 || cp == 0x2019 ||
               ((cp == '.' || cp == ',') && m_wordScript != kGreek)) {
        m_wordMark = true;
    }
    m_lastBlock = block;
    m_lastScript = script;
    m_afterJoiner = joiner;
    return SymbolSpace(kind) || indicSpace || scriptSpace || wordMarkSpace;
}

bool SpeechSymbolSpacing::MarksFail(int script) const
{
    if (!(m_rules & WordMarksApart))
        return false;
    if (script == kGreek || script == kArmenian || script == kHangul)
        return true;
    if (script == kCyrillic)
        return (m_rules & CyrillicWordMarksApart) != 0;
    // Gurmukhi, Gujarati, Kannada, Malayalam, Sinhala.
    for (uint32_t block : {0x0A00u, 0x0A80u, 0x0C80u, 0x0D00u, 0x0D80u})
        if (script == kOtherScripts + static_cast<int>(block >> 7))
            return true;
    return false;
}

bool SpeechSymbolSpacing::SymbolSpace(Kind kind)
{
    const bool touches = kind >= Mark && m_last >= Mark && (kind == Symbol || m_last == Symbol);
    m_last = kind;
    return touches && (m_rules & SymbolsApart);
}
