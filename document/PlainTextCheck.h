// PlainTextCheck: whether bytes given as a text are a text at all, and whether a text
// has anything in it to be spoken. A file that is no text (a program, a picture, a
// compressed file) must not be read aloud byte by byte, and a text of nothing but
// spaces, line breaks and punctuation makes no sound: both are refused before any
// speech is made of them.
#ifndef NARRIX_DOCUMENT_PLAINTEXTCHECK_H
#define NARRIX_DOCUMENT_PLAINTEXTCHECK_H

#include <cstddef>
#include <string>

class PlainTextCheck {
public:
    // How many bytes from the start of a file the text test looks at.
    static constexpr size_t kSniffBytes = 64 * 1024;

    // The test the desktop's file managers make before they call a file "plain text":
    // within its first kSniffBytes no zero byte and no control character except white
    // space (tab, line feed, vertical tab, form feed, carriage return) and backspace.
    // An empty file passes (it is text, with nothing in it).
    static bool LooksLikeText(const char* bytes, size_t size);
    static bool LooksLikeText(const std::string& bytes) { return LooksLikeText(bytes.data(), bytes.size()); }

    // True when the UTF-8 text holds a character that can be spoken: anything but white
    // space, control characters and punctuation (a symbol, a letter, a digit). With
    // `markup`, what stands between '<' and '>' is markup, not text.
    static bool HasSomethingToSay(const std::string& utf8, bool markup = false);
};

#endif
