// Utf8: one definition of well-formed UTF-8, shared by the speech service (which segments
// and speaks UTF-8), the spoken-text mapping (which must agree with it on what is UTF-8)
// and the single-instance hand-over (which accepts UTF-8 paths only).
#ifndef NARRIX_UTF8_H
#define NARRIX_UTF8_H

#include <cstddef>
#include <string>

class Utf8
{
public:
    // Shortest forms of 1 to 4 bytes only: no overlong forms, no surrogates (U+D800 to
    // U+DFFF), nothing past U+10FFFF, no sequence cut short at the end.
    static bool IsValid(const char* bytes, size_t size);
    static bool IsValid(const std::string& bytes) { return IsValid(bytes.data(), bytes.size()); }
};

#endif
