// Cutting an export's text into files, and naming them; see AudiobookPlan.h.
#include "export/AudiobookPlan.h"

#include <algorithm>
#include <cstdlib>

#include "base/Utf8.h"
#include "document/PlainTextCheck.h"
#include "editor/SentenceFinder.h"

namespace {

// Cuts a text into byte ranges, one for each sound file, and builds file names from their titles.
// Chapter cuts turn the outline's code point offsets into byte offsets; minute cuts add up the
// words of successive sentences until a file's share is reached. Both leave ranges in text order,
// and a text that gives no part at all falls back to one part over the whole of it. The functions
// keep no state between calls.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The byte offset of code point `index` of `text`, counting from `from` (a code point
// start) where `before` code points have been counted.
size_t ByteOfCodePoint(const std::string& text, size_t index, size_t& from, size_t& before)
{
    // The caller's `from` and `before` move on together, so ascending indexes cost one pass over
    // the text in all. An index already passed returns the current position, and one beyond the
    // end returns text.size().
    while (before < index && from < text.size()) {
        ++from;
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
            ++from;
        ++before;
    }
    return from;
}

size_t CountWords(const std::string& text, size_t begin, size_t end)
{
    size_t words = 0;
    bool inWord = false;
    for (size_t i = begin; i < end; ++i) {
        const bool blank = IsBlank(text[i]);
        // A word is counted at its first non-blank byte, so "two  words" gives 2 however many
        // blanks part them.
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return words;
}

} // namespace

bool AudiobookPlan::ParseSplit(const std::string& name, AudiobookSplit& split, int& minutes)
{
    if (name == "none" || name == "chapters") {
        split = name == "none" ? AudiobookSplit::None : AudiobookSplit::Chapters;
        return true;
    }
    const std::string prefix = "minutes=";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string value = name.substr(prefix.size());
    char* end = nullptr;
    // The whole value must be a number: "30x" leaves *end at 'x' and fails. A number too large for
    // long comes back as LONG_MAX or LONG_MIN and fails the range check. On failure, split and
    // minutes keep their old values.
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || n < 1 || n > 1440)
        return false;
    split = AudiobookSplit::Minutes;
    minutes = static_cast<int>(n);
    return true;
}

std::vector<std::pair<size_t, size_t>> AudiobookPlan::Sentences(const std::string& text, size_t begin, size_t end)
{
    std::vector<std::pair<size_t, size_t>> sentences;
    SentenceFinder finder([](long, long) { return std::u32string(); }, 0, "en");
    size_t line = begin;
    std::u32string chars;
    // The finder answers in character indexes; this table turns them back into byte offsets of
    // `text`.
    std::vector<size_t> bytes; // the byte offset of each character of the line
    while (line < end) {
        size_t lineEnd = text.find('\n', line);
        if (lineEnd == std::string::npos || lineEnd > end)
            lineEnd = end;
        chars.clear();
        bytes.clear();
        for (size_t i = line; i < lineEnd;) {
            bytes.push_back(i);
            uint32_t cp = Utf8::kReplacementCharacter;
            const size_t n = Utf8::Decode(reinterpret_cast<const unsigned char*>(text.data()) + i, lineEnd - i, &cp);
            chars.push_back(n ? cp : Utf8::kReplacementCharacter);
            // A byte that does not decode counts as one replacement character and is stepped over,
            // so the loop moves on and chars and bytes stay the same length.
            i += n ? n : 1;
        }
        const std::vector<long> starts = chars.empty() ? std::vector<long>() : finder.SentenceStarts(chars);
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t from = bytes[static_cast<size_t>(starts[k])];
            // A sentence runs to the start of the next one, or to the line's end for the last, and
            // then loses its trailing blanks; one left empty is dropped.
            size_t to = k + 1 < starts.size() ? bytes[static_cast<size_t>(starts[k + 1])] : lineEnd;
            while (to > from && IsBlank(text[to - 1]))
                --to;
            if (to > from)
                sentences.emplace_back(from, to);
        }
        line = lineEnd + 1;
    }
    return sentences;
}

std::vector<AudiobookPart> AudiobookPlan::Parts(const std::string& text, const BookOutline& outline,
                                                AudiobookSplit split, int minutes, int wordsPerMinute,
                                                const std::string& title)
{
    std::vector<AudiobookPart> parts;
    if (split == AudiobookSplit::Chapters && !outline.chapters.empty()) {
        // Kept across the calls below, so that each chapter's search goes on where the last one
        // stopped.
        size_t from = 0, counted = 0;
        std::vector<size_t> starts;
        for (const BookChapter& c : outline.chapters)
            starts.push_back(ByteOfCodePoint(text, c.offset, from, counted));
        starts[0] = 0; // what comes before the first chapter goes with it
        for (size_t i = 0; i < starts.size(); ++i) {
            AudiobookPart part;
            part.begin = starts[i];
            part.end = i + 1 < starts.size() ? starts[i + 1] : text.size();
            part.title = outline.chapters[i].title;
            // A chapter that is empty or has nothing to say gets no file, and its text joins no
            // neighbour.
            if (part.end > part.begin &&
                PlainTextCheck::HasSomethingToSay(text.substr(part.begin, part.end - part.begin)))
                parts.push_back(part);
        }
    } else if (split == AudiobookSplit::Minutes) {
        // At 30 minutes and 160 words a minute this is 4800 words. A file at 4790 words takes the
        // next sentence of 25 whole and ends at 4815. The lower bound of 1 keeps the quota above
        // zero.
        const size_t perFile = static_cast<size_t>(std::max(1, minutes)) * static_cast<size_t>(std::max(1, wordsPerMinute));
        size_t begin = 0, words = 0;
        for (const auto& s : Sentences(text, 0, text.size())) {
            words += CountWords(text, s.first, s.second);
            if (words >= perFile) {
                size_t cut = s.second;
                // The blanks after the sentence stay with the finished part, so the next one
                // begins at its first visible character.
                while (cut < text.size() && IsBlank(text[cut]))
                    ++cut;
                parts.push_back({begin, cut, std::string()});
                begin = cut;
                words = 0;
            }
        }
        // A remainder with nothing to say, such as closing blanks, is added to the last part
        // rather than made a file.
        if (begin < text.size() && PlainTextCheck::HasSomethingToSay(text.substr(begin)))
            parts.push_back({begin, text.size(), std::string()});
        else if (!parts.empty())
            parts.back().end = text.size();
        for (size_t i = 0; i < parts.size(); ++i)
            parts[i].title = parts.size() > 1 ? title + " (part " + std::to_string(i + 1) + ")" : title;
    }
    if (parts.empty())
        parts.push_back({0, text.size(), title});
    return parts;
}

std::string AudiobookPlan::SafeFileName(const std::string& title)
{
    std::string name;
    for (size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        char put = static_cast<char>(c);
        if (c < 0x20 || c == 0x7F || c == ' ')
            put = ' ';
        else if (c == '/' || c == '\\' || c == ':' || c == '|')
            put = '-';
        else if (c == '*' || c == '?' || c == '"' || c == '<' || c == '>')
            continue;
        // Blanks at the start and repeated blanks are dropped here: "What?  A: B" becomes "What A-
        // B".
        if (put == ' ' && (name.empty() || name.back() == ' '))
            continue;
        name += put;
    }
    while (!name.empty() && name[0] == '.')
        name.erase(0, 1);
    // At most 100 bytes, not cutting a character.
    if (name.size() > 100) {
        size_t cut = 100;
        // Steps back to the start of a character: one of three bytes that begins at byte 99 would
        // be split at 100, so the name is cut to 99 bytes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.erase(cut);
    }
    // Done after the cut, which can itself leave a blank or a dot at the end.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    while (!name.empty() && name[0] == ' ')
        name.erase(0, 1);
    return name.empty() ? std::string("Untitled") : name;
}

std::string AudiobookPlan::PartFileName(size_t index, size_t count, const std::string& title,
                                        const std::string& extension)
{
    const size_t width = std::max<size_t>(2, std::to_string(count).size());
    std::string number = std::to_string(index + 1);
    // With 120 parts, index 4 gives "005". The std::min keeps the unsigned subtraction from
    // wrapping when the number is wider than `width`.
    number.insert(0, width - std::min(width, number.size()), '0');
    return number + " - " + SafeFileName(title) + "." + extension;
}
