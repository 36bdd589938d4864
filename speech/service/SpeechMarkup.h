// SpeechMarkup: reading speech markup (SSML) in a text the way the service hands it
// to the synthesizer, without a full XML parser.
//
// With markup on, a text such as `Say <emphasis>this</emphasis> <break time="2s"/>`
// controls the voice: tags are not spoken, and word positions still count the bytes
// of the text as the user wrote it. The rules are deliberately small and bounded:
//   - a tag is '<' or "</" followed by the name of an element of speech markup
//     (speak, break, prosody, emphasis, say-as, voice, audio, mark, p, s, sub, phoneme,
//     lang) and white space, '/' or '>', up to the first '>' within kMaxTagBytes and
//     before any other '<'; anything else with '<' is text, so that "a<b and c>d" keeps
//     its words (comments and declarations are text too);
//   - an entity is one of &amp; &lt; &gt; &quot; &apos; or a numeric &#...; anything
//     else with '&' is text;
//   - text characters that would confuse the synthesizer ('<', '&' and '>' outside
//     tags) are escaped for it, so malformed markup is read as the words it holds
//     instead of swallowing the rest of the text.
// Elements need not be balanced or nested properly (the synthesizer copes); to speak a
// long text in pieces, Elements tracks the elements open at a cut so that the next
// piece can re-open them and the piece before can close them.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHMARKUP_H
#define NARRIX_SPEECH_SERVICE_SPEECHMARKUP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SpeechMarkup {
public:
    static const size_t kMaxTagBytes = 256;
    // Elements opened beyond this depth are not followed (nor re-opened in later pieces).
    static const size_t kMaxDepth = 32;

    // The length of the tag that starts at `at`, or 0.
    static size_t TagLength(const char* text, size_t at, size_t size);
    // True when byte `at` lies inside a tag that starts at or after `begin`; the tag's
    // range in tagBegin, tagEnd.
    static bool InTag(const char* text, size_t begin, size_t at, size_t size, size_t& tagBegin, size_t& tagEnd);
    // The length of the entity that starts at `at`, or 0.
    static size_t EntityLength(const char* text, size_t at, size_t size);
    // The code point an entity of `length` bytes at `at` stands for.
    static uint32_t EntityValue(const char* text, size_t at, size_t length);

    // The elements open at a point of the text, outermost first.
    class Elements {
    public:
        // Follows one tag: a start tag opens an element, an end tag closes the
        // innermost open element of its name (and any opened inside it); empty
        // elements (also <break> and <mark> written without the '/'), comments,
        // declarations and unmatched end tags change nothing.
        void Follow(const std::string& tag);
        // The start tags of the open elements, outermost first.
        std::string StartTags() const;
        // End tags for the open elements, innermost first.
        std::string EndTags() const;
        bool Empty() const { return m_open.empty(); }

    private:
        struct Open {
            std::string name;
            std::string startTag;
        };
        std::vector<Open> m_open;
    };
};

#endif
