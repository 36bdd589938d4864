// SpokenText: the bytes of the text being spoken, as handed to the speech service,
// and the way back from a byte offset reported by the service to an editor position.
// The service reads the bytes as UTF-8 when they are valid UTF-8 and as one character
// a byte otherwise; so does this map. Lookups are expected in increasing order (words
// are reported in order) and cost the distance from the previous lookup; a lookup
// behind the cursor restarts from the nearest checkpoint.
#ifndef NARRIX_SPEECH_SPOKENTEXT_H
#define NARRIX_SPEECH_SPOKENTEXT_H

#include <string>
#include <vector>

#include <wx/string.h>

class SpokenText {
public:
    SpokenText();

    // Converts `text` for the service: the local multibyte encoding where it holds
    // every character, UTF-8 otherwise (as in the "C" locale, which holds ASCII only).
    void Assign(const wxString& text);
    // The same for a text given as UTF-8 (as GTK's text view holds it): taken as it is
    // when the local encoding is UTF-8, so a long text is never widened and encoded back.
    void AssignUtf8(std::string utf8);
    // Takes bytes as they are (tests, and callers that encoded already).
    void AssignBytes(std::string bytes);
    void Clear();

    const std::string& Bytes() const { return m_bytes; }
    bool IsUtf8() const { return m_utf8; }

    // The number of characters that the first `byteOffset` bytes make up. An offset
    // inside a character counts that character as begun.
    long CharIndex(unsigned long byteOffset);
    // The editor range [from, to) of the `byteLength` bytes at `byteOffset`, widened to
    // whole characters as a reader sees them: a letter with its combining accents, an
    // emoji with its variation selector, skin-tone modifier or joined emoji.
    void CharRange(unsigned long byteOffset, unsigned long byteLength, long& from, long& to);

    // Whether the local multibyte encoding is UTF-8 (as in every UTF-8 locale and in C.UTF-8).
    static bool LocalEncodingIsUtf8();

private:
    void BuildCheckpoints();

    static const size_t kCheckpointBytes = 65536;
    std::string m_bytes;
    bool m_utf8;
    bool m_ascii;                    // one byte a character: offsets are positions
    std::vector<long> m_checkpoints; // chars before byte k * kCheckpointBytes
    size_t m_cursorByte;
    long m_cursorChar;
};

#endif
