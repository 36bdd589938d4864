// TextEncoding: turns the bytes of a text file of unknown encoding into UTF-8. A byte
// order mark decides (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE); otherwise bytes that are valid
// UTF-8 are UTF-8; otherwise the encoding is guessed (uchardet) and converted (iconv),
// with Windows-1252 when there is no usable guess. Also says when bytes are no text at
// all (NUL bytes where no UTF-16 or UTF-32 text has them).
#ifndef NARRIX_IMPORT_TEXTENCODING_H
#define NARRIX_IMPORT_TEXTENCODING_H

#include <cstddef>
#include <string>

class TextEncoding {
public:
    // The encoding named by a byte order mark at the start ("UTF-8", "UTF-16LE",
    // "UTF-16BE", "UTF-32LE", "UTF-32BE") and the mark's length; empty without one.
    static std::string FromByteOrderMark(const char* bytes, size_t size, size_t* markSize);

    // The encoding of bytes without a mark, as well as it can be told: "UTF-8" when
    // they are valid UTF-8, "UTF-16LE"/"UTF-16BE" for text with every other byte NUL,
    // else uchardet's guess (a name iconv knows), else "WINDOWS-1252".
    static std::string Guess(const char* bytes, size_t size);

    // Whether the bytes look like no text: a NUL byte in the first 8 KiB, unless a byte
    // order mark or the pattern of UTF-16 explains it.
    static bool LooksBinary(const char* bytes, size_t size);

    // Appends the bytes, in `encoding`, as UTF-8 to `out`. Bytes that do not belong to
    // the encoding become U+FFFD. False when the encoding is unknown to the system.
    static bool ToUtf8(const char* bytes, size_t size, const std::string& encoding, std::string* out);

    // The whole way: mark, guess and conversion. `out` receives the UTF-8 text (for valid
    // UTF-8 without a mark, the bytes themselves).
    static void DecodeText(const char* bytes, size_t size, std::string* out);

    // Windows-1252 (Latin-1 with the printable characters of 0x80-0x9F) to UTF-8.
    static void Windows1252ToUtf8(const char* bytes, size_t size, std::string* out);

    // The encoding a name given in a file stands for, as iconv knows it: ISO-8859-1,
    // Latin-1 and US-ASCII are read as Windows-1252, as browsers do; others unchanged
    // but upper-cased.
    static std::string Canonical(const std::string& name);
};

#endif
