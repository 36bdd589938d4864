// Reading speech markup for the synthesizer; see SpeechMarkup.h.
#include "speech/service/SpeechMarkup.h"

#include <cstring>

namespace {

// Recognizes speech tags and character entities by bounded scans over a byte range, and keeps a
// stack of open elements. TagLength alone decides what counts as a tag; InTag walks back to a '<'
// and asks it. EntityValue relies on a length that EntityLength returned for the same position.
// Elements is fed whole tags in text order: Follow changes the stack, from which StartTags and
// EndTags build their strings.
bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(unsigned char c)
{
    // Bytes from 0x80 up count as name characters, so a UTF-8 name is not cut inside a character.
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.' || c >= 0x80;
}

// The element name of a tag ("<prosody rate=...>" -> "prosody", "</b>" -> "b").
std::string NameOf(const std::string& tag)
{
    size_t at = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
    size_t end = at;
    while (end < tag.size() && IsNameChar(static_cast<unsigned char>(tag[end])))
        ++end;
    return tag.substr(at, end - at);
}

// The length of the element name of speech markup that `text` starts with, when white
// space, '/' or '>' follows it; else 0. Names are case-sensitive, as in XML.
size_t KnownNameLength(const char* text, size_t size)
{
    static const char* const kNames[] = {"speak", "break", "prosody", "emphasis", "say-as",  "voice", "audio",
                                         "mark",  "p",     "s",       "sub",      "phoneme", "lang"};
    for (const char* known : kNames) {
        const size_t n = std::strlen(known);
        // A name that fills the whole range fails too, since text[n] below must exist.
        if (size <= n || std::memcmp(text, known, n) != 0)
            continue;
        const char after = text[n];
        // The delimiter test makes the list's order irrelevant: "s" matches the start of "speak",
        // but 'p' follows it, so the search goes on.
        if (after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' || after == '\r')
            return n;
    }
    return 0;
}

// The named entities of markup and the characters they stand for.
const struct {
    const char* name;
    char value;
} kNamedEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

} // namespace

size_t SpeechMarkup::TagLength(const char* text, size_t at, size_t size)
{
    if (at + 1 >= size || text[at] != '<')
        return 0;
    const size_t name = text[at + 1] == '/' ? at + 2 : at + 1;
    const size_t nameLength = KnownNameLength(text + name, size - name);
    if (!nameLength)
        return 0;
    // Comparing the remaining size first keeps `stop` within the text; the closing '>' must be
    // among the tag's first kMaxTagBytes bytes.
    const size_t stop = size - at > kMaxTagBytes ? at + kMaxTagBytes : size;
    for (size_t i = name + nameLength; i < stop; ++i) {
        if (text[i] == '>')
            return i + 1 - at;
        if (text[i] == '<')
            return 0;
    }
    return 0;
}

bool SpeechMarkup::InTag(const char* text, size_t begin, size_t at, size_t size, size_t& tagBegin, size_t& tagEnd)
{
    if (at >= size)
        return false;
    // Needs begin <= at, as the subtraction is unsigned.
    const size_t lowest = at - begin > kMaxTagBytes ? at - kMaxTagBytes : begin;
    // Visits `at` first and `lowest` last; the decrement inside the test avoids wrapping below
    // zero.
    for (size_t p = at + 1; p-- > lowest;) {
        if (text[p] == '<') {
            const size_t n = TagLength(text, p, size);
            // For "<p>" with `at` 2, the '>' at `at` itself is passed over, p reaches 0 and n is
            // 3: 3 > 2, so the range is 0 to 3.
            if (n && p + n > at) {
                tagBegin = p;
                tagEnd = p + n;
                return true;
            }
            // The nearest '<' settles it, because a tag cannot contain another one.
            return false;
        }
        if (text[p] == '>' && p < at)
            return false; // a tag before `at` ended here
    }
    return false;
}

size_t SpeechMarkup::EntityLength(const char* text, size_t at, size_t size)
{
    if (at >= size || text[at] != '&')
        return 0;
    for (const auto& named : kNamedEntities) {
        const size_t n = std::strlen(named.name);
        if (size - at >= n && std::memcmp(text + at, named.name, n) == 0)
            return n;
    }
    // &#123; or &#x1F44D;
    size_t i = at + 1;
    if (i >= size || text[i] != '#')
        return 0;
    ++i;
    const bool hex = i < size && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    const size_t digits = i;
    // After eight digits the scan stops, so a ninth fails the ';' test below.
    while (i < size && i - digits < 8 &&
           ((text[i] >= '0' && text[i] <= '9') ||
            (hex && ((text[i] >= 'a' && text[i] <= 'f') || (text[i] >= 'A' && text[i] <= 'F')))))
        ++i;
    if (i == digits || i >= size || text[i] != ';')
        return 0;
    return i + 1 - at;
}

uint32_t SpeechMarkup::EntityValue(const char* text, size_t at, size_t length)
{
    for (const auto& named : kNamedEntities)
        if (std::strlen(named.name) == length && std::memcmp(text + at, named.name, length) == 0)
            return static_cast<unsigned char>(named.value);
    const bool hex = length > 2 && (text[at + 2] == 'x' || text[at + 2] == 'X');
    uint32_t value = 0;
    // Stops before the ';': "&#x41;" has length 6, so digits 4 and 1 are read, giving 4 * 16 + 1 =
    // 65.
    for (size_t i = at + (hex ? 3 : 2); i + 1 < at + length; ++i) {
        const char d = text[i];
        const uint32_t digit = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit; // at most 8 digits: no overflow past 2^32
    }
    return value;
}

void SpeechMarkup::Elements::Follow(const std::string& tag)
{
    if (tag.size() < 3 || tag[1] == '!' || tag[1] == '?' || tag[tag.size() - 2] == '/')
        return;
    const std::string name = NameOf(tag);
    if (name.empty() || name == "break" || name == "mark")
        return; // elements that are always empty, also when written as "<break ...>"
    if (tag[1] != '/') {
        if (m_open.size() < kMaxDepth)
            m_open.push_back({name, tag});
        return;
    }
    for (size_t k = m_open.size(); k-- > 0;) {
        if (m_open[k].name == name) {
            // Drops the match and everything opened inside it: with p, prosody and emphasis open,
            // "</prosody>" leaves p.
            m_open.resize(k);
            return;
        }
    }
}

std::string SpeechMarkup::Elements::StartTags() const
{
    std::string out;
    for (const Open& e : m_open)
        out += e.startTag;
    return out;
}

std::string SpeechMarkup::Elements::EndTags() const
{
    std::string out;
    for (size_t k = m_open.size(); k-- > 0;)
        out += "</" + m_open[k].name + ">";
    return out;
}
