// Utf8: the UTF-8 well-formedness check.
#include "speech/Utf8.h"

// Walks the bytes one sequence at a time, rebuilding each code point to test its range, and stops
// at the first fault; empty input is valid.
bool Utf8::IsValid(const char* bytes, size_t size)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t len = SequenceLength(s[i]);
        if (len == 0 || size - i < len)
            return false;
        // The mask keeps the lead byte's payload: C3 gives 3, and A9 then makes it E9.
        uint32_t cp = s[i] & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if (!IsContinuation(s[i + k]))
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}
