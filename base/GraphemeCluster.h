// GraphemeCluster: where the characters a reader sees begin and end in UTF-8 text.
//
// A character on screen may be several code points: a letter with combining accents,
// a symbol with a variation selector (U+FE0F), an emoji with a skin-tone modifier,
// an emoji sequence joined by zero-width joiners, a flag of two regional indicators.
// A word range that cuts one of these shows half a character, so ranges are widened to
// whole clusters. A small table of the code points that extend the character before
// them does this; it is not the full Unicode segmentation (Hangul jamo, prepended
// marks and the finer emoji rules are left out), which no text here needs.
//
// Header only: used on both sides of the speech service.
#ifndef NARRIX_BASE_GRAPHEMECLUSTER_H
#define NARRIX_BASE_GRAPHEMECLUSTER_H

#include <cstddef>
#include <cstdint>

#include "base/Utf8.h"

class GraphemeCluster {
public:
    static const uint32_t kZeroWidthJoiner = 0x200D;

    // True for a code point that belongs to the character before it: combining marks,
    // the zero-width joiner, variation selectors, emoji modifiers and tags.
    static bool Extends(uint32_t cp)
    {
        struct Range {
            uint32_t first, last;
        };
        static const Range kRanges[] = {{0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},  {0x05BF, 0x05BF},
                                        {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},  {0x0610, 0x061A},
                                        {0x064B, 0x065F},   {0x0670, 0x0670},   {0x06D6, 0x06DC},  {0x06DF, 0x06E4},
                                        {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0E31, 0x0E31},  {0x0E34, 0x0E3A},
                                        {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},  {0x200D, 0x200D},
                                        {0x20D0, 0x20FF},   {0x3099, 0x309A},   {0xFE00, 0xFE0F},  {0xFE20, 0xFE2F},
                                        {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}};
        if (cp < 0x0300)
            return false;
        // The Indic scripts from Devanagari to Malayalam share one layout: signs at the
        // start of each block, vowel signs and virama in its middle.
        if (cp >= 0x0900 && cp <= 0x0D7F) {
            const uint32_t k = cp & 0x7F;
            return k <= 0x03 || (k >= 0x3A && k <= 0x4F && k != 0x3D) || (k >= 0x51 && k <= 0x57) || k == 0x62 ||
                k == 0x63;
        }
        for (const Range& r : kRanges)
            if (cp >= r.first && cp <= r.last)
                return true;
        return false;
    }

    static bool IsRegionalIndicator(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

    // The code point at `at` and its length in bytes (1 for a byte that starts no
    // well-formed sequence within `end`).
    static uint32_t At(const unsigned char* text, size_t at, size_t end, size_t& length)
    {
        length = Utf8::SequenceLength(text[at]);
        if (length <= 1 || at + length > end) {
            length = 1;
            return text[at];
        }
        for (size_t k = 1; k < length; ++k)
            if (!Utf8::IsContinuation(text[at + k])) {
                length = 1;
                return text[at];
            }
        return Utf8::CodePoint(text + at, length);
    }

    // Where the code point that holds byte `at` starts, not before `begin`.
    static size_t CodePointStart(const unsigned char* text, size_t begin, size_t at)
    {
        size_t p = at;
        for (int back = 0; back < 3 && p > begin && Utf8::IsContinuation(text[p]); ++back)
            --p;
        return p;
    }

    // The start of the cluster that holds byte `at`, within [begin, end).
    static size_t Start(const unsigned char* text, size_t begin, size_t end, size_t at)
    {
        if (at >= end)
            return at;
        size_t p = CodePointStart(text, begin, at);
        size_t n;
        uint32_t cp = At(text, p, end, n);
        while (p > begin) {
            const size_t previous = CodePointStart(text, begin, p - 1);
            const uint32_t before = At(text, previous, end, n);
            if (Extends(cp) || (before == kZeroWidthJoiner && cp > 0x20) ||
                (IsRegionalIndicator(cp) && IsRegionalIndicator(before) &&
                 RegionalIndicatorsBefore(text, begin, end, previous) % 2 == 0)) {
                p = previous;
                cp = before;
                continue;
            }
            break;
        }
        return p;
    }

    // One past the cluster that starts at `at`, within `end`.
    static size_t End(const unsigned char* text, size_t at, size_t end)
    {
        if (at >= end)
            return at;
        size_t n;
        const uint32_t first = At(text, at, end, n);
        size_t q = at + n;
        if (IsRegionalIndicator(first) && q < end) {
            size_t m;
            if (IsRegionalIndicator(At(text, q, end, m)))
                q += m; // a flag: two indicators
        }
        while (q < end) {
            size_t m;
            const uint32_t cp = At(text, q, end, m);
            if (!Extends(cp))
                break;
            q += m;
            if (cp == kZeroWidthJoiner && q < end) {
                // the joined character; never white space or a control character
                if (At(text, q, end, m) > 0x20)
                    q += m;
            }
        }
        return q;
    }

    // The smallest range of whole clusters that holds [from, to) within [begin, end).
    static void Widen(const unsigned char* text, size_t begin, size_t end, size_t& from, size_t& to)
    {
        if (from >= to || from >= end)
            return;
        from = Start(text, begin, end, from);
        size_t last = Start(text, begin, end, to - 1);
        size_t stop = End(text, last, end);
        while (stop < to) { // a cluster start that the backward scan could not see
            last = stop;
            stop = End(text, last, end);
        }
        to = stop;
    }

private:
    // How many regional indicators come right before `at`.
    static size_t RegionalIndicatorsBefore(const unsigned char* text, size_t begin, size_t end, size_t at)
    {
        size_t count = 0, n;
        while (at > begin) {
            const size_t previous = CodePointStart(text, begin, at - 1);
            if (!IsRegionalIndicator(At(text, previous, end, n)))
                break;
            ++count;
            at = previous;
        }
        return count;
    }
};

#endif
