// Utf8: one definition of well-formed UTF-8 and of its sequences, shared by the speech
// service (which segments, speaks and finds words in UTF-8), the spoken-text mapping
// (which must agree with it on what is UTF-8) and the single-instance hand-over (which
// accepts UTF-8 paths only).
#ifndef NARRIX_BASE_UTF8_H
#define NARRIX_BASE_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

class Utf8 {
public:
    // Shortest forms of 1 to 4 bytes only: no overlong forms, no surrogates (U+D800 to
    // U+DFFF), nothing past U+10FFFF, no sequence cut short at the end.
    static bool IsValid(const char* bytes, size_t size);
    static bool IsValid(const std::string& bytes) { return IsValid(bytes.data(), bytes.size()); }

    // A byte inside a sequence, not its first.
    static bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
    // How many bytes the sequence starting with `lead` has: 1 to 4, or 0 for a byte that
    // starts none (a continuation byte, or 0xF8 and above).
    static size_t SequenceLength(unsigned char lead)
    {
        return lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
    }
    // The code point of the `length` bytes of one sequence (not checked).
    static uint32_t CodePoint(const unsigned char* sequence, size_t length)
    {
        uint32_t cp = length == 1 ? sequence[0] : sequence[0] & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (sequence[k] & 0x3F);
        return cp;
    }

    // A Unicode scalar value: at most U+10FFFF and no surrogate.
    static bool IsScalarValue(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

    // The well-formed sequence at the start of the `size` bytes at `bytes`: its length
    // (1 to 4) with its code point in `*cp`, or 0 when the bytes there start none.
    static size_t Decode(const unsigned char* bytes, size_t size, uint32_t* cp);

    // Appends the UTF-8 form of `cp`; a value that is no scalar value is written as U+FFFD.
    static void Append(std::string& out, uint32_t cp);

    static constexpr uint32_t kReplacementCharacter = 0xFFFD;
};

#endif
