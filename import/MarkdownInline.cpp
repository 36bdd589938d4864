// MarkdownInline: the inline marks of one Markdown line — emphasis, code spans, links,
// images, HTML tags, entities and escapes — taken away, their text kept; see
// MarkdownInline.h.
#include "import/MarkdownInline.h"

#include <cstring>
#include <vector>

#include <libxml/HTMLparser.h>

#include "base/Utf8.h"

namespace {

// Scans a line once from left to right and cuts it into pieces, either plain text or a run of
// emphasis marks. A second pass pairs the runs, and the pieces are joined again without the paired
// ones, so a mark that pairs with nothing survives as text. Link text goes through the same
// function recursively. The bracket matcher is shared with the importer, which uses it to find
// link definitions.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// ASCII punctuation only. Bytes of multi-byte UTF-8 characters fail the range test whether char is
// signed or not, so they count as letters when emphasis is judged.
bool IsPunct(char c)
{
    return c > 0x20 && c < 0x7F && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// Must fold just as the importer does when it collects labels, or the lookup of a reference would
// miss its definition.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

// s[open] must be openChar, since the count starts there. In "[a [b] c]" the depth runs 1, 2, 1, 0
// and the result is 8.
size_t MarkdownInline::MatchingClose(const std::string& s, size_t open, char openChar, char closeChar)
{
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '\\') {
            // Skips the character after a backslash, so an escaped bracket neither opens nor
            // closes.
            ++i;
        } else if (s[i] == '`') {
            // Brackets inside a code span do not count.
            size_t run = i;
            while (run < s.size() && s[run] == '`')
                ++run;
            const std::string ticks = s.substr(i, run - i);
            const size_t close = s.find(ticks, run);
            // Lands on the last backtick of the closing run; the loop's own step then moves past
            // it.
            if (close != std::string::npos)
                i = close + ticks.size() - 1;
        } else if (s[i] == openChar) {
            ++depth;
        } else if (s[i] == closeChar && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

namespace {

// An entity or character reference at `at` ("&amp;", "&#233;", "&#xE9;"): its text,
// and its length in `*size`; empty when there is none.
std::string Entity(const std::string& s, size_t at, size_t* size)
{
    const size_t semi = s.find(';', at);
    // Rejects "&;" and a semicolon more than 32 bytes away, which is then just later punctuation
    // in the text.
    if (semi == std::string::npos || semi - at > 32 || semi == at + 1)
        return std::string();
    const std::string name = s.substr(at + 1, semi - at - 1);
    std::string out;
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string digits = name.substr(hex ? 2 : 1);
        // std::stoul throws on text without digits and on overflow; these checks rule out both, as
        // seven hexadecimal digits fit in 28 bits. "&#233;" passes with "233" and gives é.
        if (digits.empty() || digits.size() > 7 ||
            digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
            return std::string();
        Utf8::Append(out, static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)));
    } else if (const htmlEntityDesc* e = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) {
        Utf8::Append(out, e->value);
    } else {
        return std::string();
    }
    *size = semi - at + 1;
    return out;
}

// A piece with delimiter 0 is plain text. Otherwise text holds the whole run of marks, which is
// written out unless paired is set.
struct Piece {
    std::string text;
    char delimiter = 0; // '*', '_' or '~' for a run of emphasis marks
    bool canOpen = false, canClose = false, paired = false;
};

} // namespace

std::string MarkdownInline::Text(const std::string& s, const std::set<std::string>& labels)
{
    std::vector<Piece> pieces(1);
    // Text is never added to a run of marks, so dropping a paired run cannot lose any text.
    // Neighbouring bits of text share one piece.
    auto text = [&](const std::string& t) {
        if (pieces.back().delimiter)
            pieces.emplace_back();
        pieces.back().text += t;
    };
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        // Only punctuation can be escaped. "\*" puts a star into the text, where it can no longer
        // act as emphasis, while a backslash before a letter stays.
        if (c == '\\' && i + 1 < s.size() && IsPunct(s[i + 1])) {
            text(std::string(1, s[i + 1]));
            i += 2;
        } else if (c == '`') {
            size_t run = i;
            while (run < s.size() && s[run] == '`')
                ++run;
            const std::string ticks = s.substr(i, run - i);
            size_t close = s.find(ticks, run);
            // A hit followed by one more backtick belongs to a longer run and is passed over, so
            // "`a`` b`" is one span with the text "a`` b".
            while (close != std::string::npos && close + ticks.size() < s.size() && s[close + ticks.size()] == '`')
                close = s.find(ticks, close + ticks.size() + 1);
            if (close == std::string::npos) {
                text(ticks);
                i = run;
            } else {
                std::string code = s.substr(run, close - run);
                // One space comes off at each end, which lets code begin or end with a backtick:
                // "`` `x` ``" gives "`x`". The code is not scanned for marks.
                if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ')
                    code = code.substr(1, code.size() - 2);
                text(code);
                i = close + ticks.size();
            }
        } else if (c == '[' || (c == '!' && i + 1 < s.size() && s[i + 1] == '[')) {
            const bool image = c == '!';
            const size_t open = image ? i + 1 : i;
            const size_t close = MatchingClose(s, open, '[', ']');
            // With no closing bracket only this one character is plain text. After a "!" the
            // bracket itself is tried next.
            if (close == std::string::npos) {
                text(std::string(1, c));
                ++i;
                continue;
            }
            const std::string inner = s.substr(open + 1, close - open - 1);
            size_t end = close + 1;
            bool link = false;
            // A target in parentheses or a second pair of brackets makes a link without a look at
            // labels. If that second part never closes, the brackets stay as text.
            if (end < s.size() && s[end] == '(') {
                const size_t paren = MatchingClose(s, end, '(', ')');
                if (paren != std::string::npos) {
                    end = paren + 1;
                    link = true;
                }
            } else if (end < s.size() && s[end] == '[') {
                const size_t ref = MatchingClose(s, end, '[', ']');
                if (ref != std::string::npos) {
                    end = ref + 1;
                    link = true;
                }
            } else if (!inner.empty() && inner[0] == '^') {
                // A footnote reference: left out with the footnotes.
                i = end;
                continue;
            } else if (labels.count(Lower(inner))) {
                // Brackets standing alone are a link only when the file defines their label, so
                // "[sic]" keeps them.
                link = true;
            }
            // Moving on by one character lets the text inside the brackets be scanned for marks in
            // its turn.
            if (!link) {
                text(std::string(1, c));
                ++i;
                continue;
            }
            // An image goes together with its description. Link text is scanned on its own, so
            // emphasis inside it cannot pair with marks outside.
            if (!image)
                text(Text(inner, labels));
            i = end;
        } else if (c == '<') {
            const size_t close = s.find('>', i);
            const std::string inside = close == std::string::npos ? std::string() : s.substr(i + 1, close - i - 1);
            const bool autolink = !inside.empty() && inside.find(' ') == std::string::npos &&
                (inside.find(':') != std::string::npos || inside.find('@') != std::string::npos);
            const bool tag = !inside.empty() &&
                (std::isalpha(static_cast<unsigned char>(inside[0])) || inside[0] == '/' || inside[0] == '!');
            // Tested before the tag, because an address starting with a letter passes the tag test
            // too. When no '>' was found, inside is empty and neither branch is taken.
            if (autolink) {
                text(inside.compare(0, 7, "mailto:") == 0 ? inside.substr(7) : inside);
                i = close + 1;
            } else if (tag) {
                // An HTML tag goes; a line break in HTML is a word boundary.
                text(" ");
                i = close + 1;
            } else {
                text("<");
                ++i;
            }
        } else if (c == '&') {
            // Stays 0 when there is no valid entity, which is how the two cases are told apart.
            size_t size = 0;
            const std::string decoded = Entity(s, i, &size);
            if (size) {
                text(decoded);
                i += size;
            } else {
                text("&");
                ++i;
            }
        } else if (c == '*' || c == '_' || c == '~') {
            size_t run = i;
            while (run < s.size() && s[run] == c)
                ++run;
            const size_t count = run - i;
            // The ends of the string count as blanks, so a run at the very start can open and one
            // at the very end can close.
            const char before = i > 0 ? s[i - 1] : ' ';
            const char after = run < s.size() ? s[run] : ' ';
            // A run can open when text follows it and close when text precedes it. The star in "2
            // * 3" has blanks on both sides, can do neither and stays.
            const bool left = !IsSpace(after) && (!IsPunct(after) || IsSpace(before) || IsPunct(before));
            const bool right = !IsSpace(before) && (!IsPunct(before) || IsSpace(after) || IsPunct(after));
            Piece p;
            p.text = s.substr(i, count);
            // Only a double "~~" is a mark, so the tilde in "~5" is kept as text.
            if (c != '~' || count == 2) {
                p.delimiter = c;
                // An underscore between letters neither opens nor closes, which keeps
                // "snake_case_name" whole; a star in the same place could do both.
                p.canOpen = c == '_' ? left && (!right || IsPunct(before)) : left;
                p.canClose = c == '_' ? right && (!left || IsPunct(after)) : right;
            }
            if (p.delimiter) {
                pieces.push_back(p);
            } else {
                text(p.text);
            }
            i = run;
        } else {
            size_t run = i + 1;
            // Starts at i + 1 so that the scan moves on even when c is in the set, such as a "!"
            // without a bracket. The set must name each character the branches above act on.
            while (run < s.size() && !std::strchr("\\`[!<&*_~", s[run]))
                ++run;
            text(s.substr(i, run - i));
            i = run;
        }
    }
    // Emphasis: each closing run takes the nearest opening run of the same mark; both go.
    std::vector<size_t> openers;
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& p = pieces[k];
        if (!p.delimiter)
            continue;
        if (p.canClose) {
            for (size_t o = openers.size(); o-- > 0;) {
                Piece& opener = pieces[openers[o]];
                if (opener.delimiter == p.delimiter && (p.delimiter != '~' || opener.text == p.text)) {
                    opener.paired = p.paired = true;
                    // Drops the matched opener and those after it, so pairs never cross: "*a _b*
                    // c_" gives "a _b c_".
                    openers.resize(o);
                    break;
                }
            }
        }
        // A run that could close but found no opener may still open a later pair.
        if (!p.paired && p.canOpen)
            openers.push_back(k);
    }
    std::string out;
    for (const Piece& p : pieces)
        if (!p.paired)
            out += p.text;
    return out;
}
