// Spaces between a spoken symbol and a mark it touches; see SpeechSymbolSpacing.h.
#include "speech/service/SpeechSymbolSpacing.h"

#include "base/GraphemeCluster.h"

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
    if (cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
        cp == 0x202F || cp == 0x205F || cp == 0x3000)
        return Space;
    return InRanges(cp, kLetters, sizeof kLetters / sizeof *kLetters) ? Word : Mark;
}

bool SpeechSymbolSpacing::Next(uint32_t cp)
{
    const bool joiner = cp == 0x200C || cp == 0x200D;
    const bool extends = joiner || GraphemeCluster::Extends(cp);
    // A combining sign, a joiner or a variation selector belongs to the character before
    // it, but after a symbol or a mark the engine takes it for a mark of its own.
    const Kind kind = extends && m_last != Space ? (m_last == Word ? Word : Mark) : KindOf(cp);
    // A sign of an Indic script is of its script whatever it follows.
    const int block = extends && m_last != Space && !IsIndic(BlockOf(cp, kind)) ? m_lastBlock : BlockOf(cp, kind);
    const bool indicSpace = (m_rules & IndicRunsApart) && m_lastBlock >= 0 && block >= 0 && block != m_lastBlock &&
        (IsIndic(block) || IsIndic(m_lastBlock)) && !m_afterJoiner;
    m_lastBlock = block;
    m_afterJoiner = joiner;
    return SymbolSpace(kind, cp < 0x80) || indicSpace;
}

bool SpeechSymbolSpacing::NextOfKind(Kind kind, bool ascii)
{
    // An escape or an entity stands for a character of its own block; white space parts.
    const bool indicSpace = (m_rules & IndicRunsApart) && kind != Space && IsIndic(m_lastBlock);
    m_lastBlock = kind == Space ? -1 : 0;
    m_afterJoiner = false;
    return SymbolSpace(kind, ascii) || indicSpace;
}

bool SpeechSymbolSpacing::SymbolSpace(Kind kind, bool ascii)
{
    // A symbol touching a mark, unless both are ASCII symbols.
    const bool touches = kind >= Mark && m_last >= Mark;
    const bool symbol = kind == Symbol || m_last == Symbol;
    const bool asciiPair = kind == Symbol && m_last == Symbol && ascii && m_lastAscii;
    m_last = kind;
    m_lastAscii = ascii;
    return touches && symbol && !asciiPair && (m_rules & SymbolsApart);
}
