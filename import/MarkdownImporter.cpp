// MarkdownImporter: the blocks of a Markdown file line by line, and the inline marks
// of each line; see MarkdownImporter.h.
#include "import/MarkdownImporter.h"

#include <cctype>
#include <cstring>
#include <vector>

#include <libxml/HTMLparser.h>

#include "base/Utf8.h"
#include "import/MarkdownInline.h"
#include "import/PlainTextImporter.h"
#include "import/ReadableText.h"

namespace {

// Turns Markdown bytes into plain text in passes: the bytes are decoded and cut into lines, the
// link labels are gathered from them, a front matter is read, and then one loop tries each line
// against the block kinds in a fixed order. The small functions here are stateless tests and
// cutters that look at a single line. What carries over from line to line is held in five locals
// of the loop: fence, inComment, afterBlank, inList and inTable. Inline marks go to
// MarkdownInline, and the result gathers in a ReadableText that is handed to the caller only at
// the end.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Folds A to Z only. The bytes of multi-byte UTF-8 characters pass through unchanged, so no
// character is broken.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Counts columns, not characters: a tab moves on to the next multiple of four. One space and a tab
// give 1 + 3 = 4, the same as four spaces.
size_t Indent(const std::string& line)
{
    size_t n = 0;
    for (char c : line) {
        if (c == ' ')
            ++n;
        else if (c == '\t')
            n += 4 - n % 4;
        else
            break;
    }
    return n;
}

// A delimiter row of a table: | --- | :---: |
bool IsTableDelimiterRow(const std::string& line)
{
    const std::string t = Trim(line);
    // Both a dash and a bar are required, so a bare "---" is never taken for a table and stays
    // free to be an underline or a thematic break.
    if (t.find('-') == std::string::npos || (t.find('|') == std::string::npos))
        return false;
    return t.find_first_not_of("|-: \t") == std::string::npos;
}

// The cells of a table row, split at the bars that are not escaped.
std::vector<std::string> TableCells(const std::string& line)
{
    std::string t = Trim(line);
    if (!t.empty() && t[0] == '|')
        t.erase(0, 1);
    // A last bar behind a backslash belongs to the cell's text and stays; the loop below turns the
    // pair into a plain bar.
    if (!t.empty() && t.back() == '|' && (t.size() < 2 || t[t.size() - 2] != '\\'))
        t.pop_back();
    // Starting with one empty cell makes back() valid and gives a row without bars a single cell.
    // "| a | b |" becomes " a " and " b ", which the caller trims.
    std::vector<std::string> cells(1);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
            cells.back() += '|';
            ++i;
        } else if (t[i] == '|') {
            cells.emplace_back();
        } else {
            cells.back() += t[i];
        }
    }
    return cells;
}

// "# Title #" -> level and text; 0 when the line is no ATX heading.
int AtxHeading(const std::string& line, std::string* text)
{
    if (Indent(line) > 3)
        return 0;
    const std::string t = Trim(line);
    size_t level = 0;
    while (level < t.size() && t[level] == '#')
        ++level;
    // The marks must be followed by a blank or the end of the line, so "#tag" stays ordinary text,
    // as does a run of seven or more.
    if (level == 0 || level > 6 || (level < t.size() && !IsSpace(t[level])))
        return 0;
    std::string rest = Trim(t.substr(level));
    // A closing run of '#' after a space goes too.
    size_t end = rest.size();
    // For "Title ##" the scan stops behind the space and the marks are cut. For "C#" it stops
    // behind the "C", so the mark is part of the title and stays.
    while (end > 0 && rest[end - 1] == '#')
        --end;
    if (end == 0 || IsSpace(rest[end - 1]))
        rest = Trim(rest.substr(0, end));
    *text = rest;
    return static_cast<int>(level);
}

// An underline of '=' (1) or '-' (2) under a paragraph line; 0 otherwise.
int SetextUnderline(const std::string& line)
{
    if (Indent(line) > 3)
        return 0;
    const std::string t = Trim(line);
    if (t.empty())
        return 0;
    // One character is enough for an underline, so it only has meaning below a line of text; the
    // caller decides that.
    if (t.find_first_not_of('=') == std::string::npos)
        return 1;
    if (t.find_first_not_of('-') == std::string::npos)
        return 2;
    return 0;
}

// Blanks between the marks are allowed and the marks must all be the same: "* * *" counts three
// and passes, "*-*" fails at the second mark.
bool IsThematicBreak(const std::string& line)
{
    if (Indent(line) > 3)
        return false;
    char mark = 0;
    int count = 0;
    for (char c : line) {
        if (IsSpace(c))
            continue;
        if (c != '-' && c != '*' && c != '_')
            return false;
        if (mark && c != mark)
            return false;
        mark = c;
        ++count;
    }
    return count >= 3;
}

// A list item's marker ("- ", "* ", "+ ", "1. ", "1) "): the length up to its text, or 0.
size_t ListMarker(const std::string& line)
{
    size_t i = 0;
    // Indentation of any depth is skipped, so items of nested lists are recognised too. The length
    // returned includes it.
    while (i < line.size() && IsSpace(line[i]))
        ++i;
    if (i >= line.size())
        return 0;
    size_t end = 0;
    if (line[i] == '-' || line[i] == '*' || line[i] == '+') {
        end = i + 1;
    } else {
        size_t d = i;
        // At most nine digits are taken. A tenth digit then stands where '.' or ')' is expected,
        // and the line is no list item.
        while (d < line.size() && d - i < 9 && line[d] >= '0' && line[d] <= '9')
            ++d;
        if (d == i || d >= line.size() || (line[d] != '.' && line[d] != ')'))
            return 0;
        end = d + 1;
    }
    // A marker needs a blank or the end of the line behind it, which keeps "-5" and "**bold**" out
    // of the lists.
    if (end < line.size() && !IsSpace(line[end]))
        return 0;
    while (end < line.size() && IsSpace(line[end]))
        ++end;
    // A task list's box.
    if (line.compare(end, 3, "[ ]") == 0 || line.compare(end, 3, "[x]") == 0 || line.compare(end, 3, "[X]") == 0) {
        // For "- [x] done" the end moves from 2 over the box to 5, and over the space to 6, where
        // "done" starts.
        end += 3;
        while (end < line.size() && IsSpace(line[end]))
            ++end;
    }
    return end;
}

// "[label]: target": a link reference definition (or "[^note]: text", a footnote).
bool IsDefinition(const std::string& line, std::string* label)
{
    if (Indent(line) > 3)
        return false;
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    // Matching the brackets lets a label hold nested or escaped ones; the colon must follow the
    // closing bracket directly.
    const size_t close = MarkdownInline::MatchingClose(t, 0, '[', ']');
    if (close == std::string::npos || close + 1 >= t.size() || t[close + 1] != ':')
        return false;
    *label = Lower(t.substr(1, close - 1));
    return true;
}

// Returns the run of marks itself, "```" for "```cpp", and not just a yes or no, because the
// closing fence is compared with the kind and length of the opening one.
std::string CodeFence(const std::string& line)
{
    if (Indent(line) > 3)
        return std::string();
    const std::string t = Trim(line);
    if (t.size() < 3 || (t[0] != '`' && t[0] != '~'))
        return std::string();
    size_t n = 0;
    while (n < t.size() && t[n] == t[0])
        ++n;
    return n >= 3 ? t.substr(0, n) : std::string();
}

} // namespace

std::string MarkdownImporter::Inline(const std::string& s, const std::set<std::string>& labels)
{
    return MarkdownInline::Text(s, labels);
}

bool MarkdownImporter::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                              ImportFailure* failure) const
{
    std::string storage;
    const char* data = nullptr;
    size_t dataSize = 0;
    if (!PlainTextImporter::Decode(bytes, size, &storage, &data, &dataSize, failure))
        return false;
    std::vector<std::string> lines;
    // The bound includes dataSize, so empty input still gives one empty line, and a final line end
    // is followed by an empty line.
    for (size_t i = 0; i <= dataSize;) {
        size_t end = i;
        while (end < dataSize && data[end] != '\n' && data[end] != '\r')
            ++end;
        lines.emplace_back(data + i, end - i);
        // "\r\n" is taken as one line end; a "\r" alone ends a line as well.
        if (end < dataSize && data[end] == '\r' && end + 1 < dataSize && data[end + 1] == '\n')
            ++end;
        i = end + 1;
    }

    // Labels are collected before any text is written, because a reference may stand earlier in
    // the file than its definition.
    std::set<std::string> labels;
    for (const std::string& line : lines) {
        std::string label;
        if (IsDefinition(line, &label))
            labels.insert(label);
    }

    ReadableText text(limits.maxTextBytes);
    text.Reserve(dataSize);
    size_t i = 0;
    // Front matter: "---" on the first line up to the next "---" or "...".
    if (!lines.empty() && Trim(lines[0]) == "---") {
        // If no closing line is found, i stays 0 and the whole file, its first "---" included, is
        // read as ordinary Markdown.
        size_t end = 1;
        while (end < lines.size() && Trim(lines[end]) != "---" && Trim(lines[end]) != "...")
            ++end;
        if (end < lines.size()) {
            for (size_t k = 1; k < end; ++k) {
                const std::string& l = lines[k];
                // Only the first colon divides, so "title: A: B" gives the value "A: B". When a
                // key is repeated, the last one wins.
                const size_t colon = l.find(':');
                if (colon == std::string::npos)
                    continue;
                const std::string key = Lower(Trim(l.substr(0, colon)));
                std::string value = Trim(l.substr(colon + 1));
                // The size test keeps a lone quote mark from counting as both the opening and the
                // closing one.
                if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                    value = value.substr(1, value.size() - 2);
                if (key == "title")
                    out->outline.title = ReadableText::OneLine(value);
                else if (key == "author")
                    out->outline.author = ReadableText::OneLine(value);
            }
            i = end + 1;
        }
    }

    std::string fence;        // the open code fence, or empty
    bool inComment = false;   // inside a multi-line HTML comment
    bool afterBlank = true;   // the previous line was empty (or this is the first)
    bool inList = false;
    bool inTable = false;
    for (; i < lines.size(); ++i) {
        // A copy, because comments and quote markers are cut off it below, while lines[i + 1] is
        // still looked at uncut.
        std::string line = lines[i];
        if (!fence.empty()) {
            // The fence closes at a run of the same mark, at least as long as the opening one and
            // alone on its line: "````" closes "```", but "```cpp" does not. An unclosed fence
            // runs to the end of the file. This test comes first so that nothing inside code is
            // read as Markdown.
            if (CodeFence(line).compare(0, fence.size(), fence) == 0 && Trim(line).find_first_not_of(fence[0]) ==
                                                                              std::string::npos) {
                fence.clear();
                text.ParagraphBreak();
            } else {
                text.AppendPreformatted(line.data(), line.size());
                text.AppendPreformatted("\n", 1);
            }
            continue;
        }
        if (inComment) {
            const size_t end = line.find("-->");
            if (end == std::string::npos)
                continue;
            line = line.substr(end + 3);
            inComment = false;
        }
        // Only a comment left open on this line is handled here; one that also closes on it is
        // left to the inline pass. Text before the opening mark is kept.
        const size_t comment = line.find("<!--");
        if (comment != std::string::npos && line.find("-->", comment) == std::string::npos) {
            line = line.substr(0, comment);
            inComment = true;
        }
        // Block quote markers.
        for (;;) {
            // Each round takes off one level, so "> > text" needs two. At most one space goes with
            // the marker, which keeps the indentation of code inside a quote.
            const size_t indent = Indent(line);
            const size_t at = line.find_first_not_of(" \t");
            if (indent > 3 || at == std::string::npos || line[at] != '>')
                break;
            line = line.substr(at + 1);
            if (!line.empty() && line[0] == ' ')
                line.erase(0, 1);
        }
        const std::string trimmed = Trim(line);
        if (trimmed.empty()) {
            // inList is left alone here: an indented paragraph after the empty line may still
            // belong to the list item and must not be read as code.
            text.ParagraphBreak();
            afterBlank = true;
            inTable = false;
            continue;
        }
        const std::string opening = CodeFence(line);
        // A backtick run with another backtick later on the line is an inline code span such as
        // "```a```", not a fence. Tildes have no such use.
        if (!opening.empty() && (opening[0] == '~' || line.find('`', line.find(opening) + opening.size()) ==
                                                          std::string::npos)) {
            fence = opening;
            text.ParagraphBreak();
            afterBlank = false;
            continue;
        }
        std::string heading;
        if (const int level = AtxHeading(line, &heading)) {
            text.MarkChapter(level);
            text.Append(Inline(heading, labels));
            text.ParagraphBreak();
            afterBlank = false;
            inList = false;
            continue;
        }
        std::string label;
        if (IsDefinition(line, &label)) {
            afterBlank = false;
            continue;
        }
        // Within a list, or right after a line of text, deep indentation only continues what came
        // before. afterBlank stays true in this branch, so that the next indented line is code as
        // well.
        if (!inList && afterBlank && Indent(line) >= 4) {
            // An indented code block.
            size_t cut = 0, columns = 0;
            // Removes four columns of indentation and keeps the rest. With two spaces and a tab,
            // the tab counts for 2 columns, so three characters go.
            while (cut < line.size() && columns < 4) {
                columns += line[cut] == '\t' ? 4 - columns % 4 : 1;
                ++cut;
            }
            const std::string code = line.substr(cut);
            text.AppendPreformatted(code.data(), code.size());
            text.AppendPreformatted("\n", 1);
            continue;
        }
        // A paragraph line with an underline below it is a heading.
        if (i + 1 < lines.size() && !ListMarker(line)) {
            if (const int level = SetextUnderline(lines[i + 1])) {
                // A thematic break above a line of dashes is no heading: "***" over "---" falls
                // through to the test for breaks.
                if (level == 1 || !IsThematicBreak(line)) {
                    text.MarkChapter(level);
                    text.Append(Inline(trimmed, labels));
                    text.ParagraphBreak();
                    // Steps over the underline, which would otherwise be read next as a line of
                    // its own.
                    ++i;
                    afterBlank = false;
                    inList = false;
                    continue;
                }
            }
        }
        // Has to come before the list test, since "* * *" also begins with a valid list marker.
        if (IsThematicBreak(line)) {
            text.ParagraphBreak();
            afterBlank = false;
            inList = false;
            continue;
        }
        // A table starts at a line with a bar that has a delimiter row below it. From then on a
        // row needs no bar, and inTable is cleared only by an empty line.
        if (inTable || (line.find('|') != std::string::npos && i + 1 < lines.size() &&
                        IsTableDelimiterRow(lines[i + 1]))) {
            if (!inTable) {
                text.ParagraphBreak();
                inTable = true;
            }
            if (!IsTableDelimiterRow(line)) {
                for (const std::string& cell : TableCells(line)) {
                    text.LineBreak();
                    text.Append(Inline(Trim(cell), labels));
                }
            }
            afterBlank = false;
            continue;
        }
        if (const size_t marker = ListMarker(line)) {
            text.LineBreak();
            text.Append(Inline(line.substr(marker), labels));
            inList = true;
            afterBlank = false;
            continue;
        }
        // Text after an empty line ends the list, so indented lines after a later empty line can
        // be code again.
        if (afterBlank)
            inList = false;
        // A paragraph line; a hard line break (two spaces or a backslash at the end)
        // ends the line.
        const bool hardBreak = (line.size() >= 2 && line.compare(line.size() - 2, 2, "  ") == 0) ||
            (!trimmed.empty() && trimmed.back() == '\\');
        std::string content = trimmed;
        if (!content.empty() && content.back() == '\\')
            content.pop_back();
        text.Append(Inline(content, labels));
        // Lines of one paragraph are joined with a space between them, so "one" and "two" on
        // separate lines do not run together.
        text.Space();
        if (hardBreak)
            text.LineBreak();
        afterBlank = false;
    }
    // The limit is checked once, after the loop. By now a front matter may have filled the title
    // and author, so on failure the caller must discard the whole document.
    if (text.Overflowed())
        return failure->Set(ImportError::TooLarge, PlainTextImporter::kTooLarge);
    text.Finish(&out->text, &out->outline.chapters);
    return true;
}
