// ReadableText: the text of an import assembled piece by piece; see ReadableText.h.
#include "import/ReadableText.h"

#include <algorithm>
#include <map>

#include "base/Utf8.h"

namespace {

const size_t kUnplaced = static_cast<size_t>(-1);
const char kReplacement[] = "\xEF\xBF\xBD";

bool IsAsciiSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Characters that carry nothing a reader hears and would only disturb the editor or the
// speech engine: C1 controls, the byte order mark, the soft hyphen.
bool IsDropped(uint32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF || cp == 0xAD;
}

// A title compared with a line: ASCII letters in one case, only letters and digits.
std::string Comparable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            out += static_cast<char>(c);
        else if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Whether the line already says what the title says (either begins with the other).
bool SaysTheTitle(const std::string& line, const std::string& title)
{
    const std::string a = Comparable(line), b = Comparable(title);
    if (a.empty())
        return b.empty();
    return a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0;
}

} // namespace

ReadableText::ReadableText(size_t maxBytes) : m_max(maxBytes)
{
}

bool ReadableText::Room(size_t size)
{
    if (m_overflow)
        return false;
    if (m_text.size() + size > m_max) {
        m_overflow = true;
        return false;
    }
    return true;
}

void ReadableText::Put(const char* bytes, size_t size)
{
    if (Room(size))
        m_text.append(bytes, size);
}

void ReadableText::BeforeWord()
{
    if (m_text.empty()) {
        // Nothing goes before the first word.
    } else if (m_pendingBreak) {
        // No spaces at a line's end.
        size_t end = m_text.size();
        while (end > m_lineStart && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t'))
            --end;
        m_text.resize(end);
        CloseMarks();
        Put("\n\n", m_pendingBreak == 2 ? 2 : 1);
        m_lineStart = m_text.size();
    } else if (m_pendingSpace && m_text.size() > m_lineStart) {
        Put(" ", 1);
    }
    m_pendingBreak = 0;
    m_pendingSpace = false;
    if (m_pendingMark) {
        // A chapter begins at its line's start, before any indentation.
        for (size_t i = m_marks.size() - m_openMarks; i < m_marks.size(); ++i)
            if (m_marks[i].byte == kUnplaced)
                m_marks[i].byte = m_text.size();
        m_pendingMark = false;
    }
    if (!m_pendingSpaces.empty()) {
        // Indentation and spaces between words of preformatted text; none at the start.
        if (!m_text.empty())
            Put(m_pendingSpaces.data(), m_pendingSpaces.size());
        m_pendingSpaces.clear();
    }
}

void ReadableText::CloseMarks()
{
    size_t shift = 0;
    for (size_t i = m_marks.size() - m_openMarks; i < m_marks.size(); ++i) {
        Mark& mark = m_marks[i];
        if (mark.byte == kUnplaced)
            continue; // its text has not begun yet
        mark.byte += shift;
        const std::string line = OneLine(m_text.substr(mark.byte));
        if (mark.title.empty()) {
            mark.title = line;
        } else if (mark.titleLine && !SaysTheTitle(line, mark.title)) {
            const std::string insert = mark.title + "\n\n";
            if (Room(insert.size())) {
                m_text.insert(mark.byte, insert);
                shift += insert.size();
            }
        }
        mark.open = false;
    }
    // Marks still waiting for their text stay open.
    size_t open = 0;
    for (size_t i = m_marks.size() - m_openMarks; i < m_marks.size(); ++i)
        if (m_marks[i].open)
            ++open;
    if (open && open != m_openMarks) {
        // Keep the open ones at the end, in their order.
        std::stable_partition(m_marks.end() - static_cast<long>(m_openMarks), m_marks.end(),
                              [](const Mark& m) { return !m.open; });
    }
    m_openMarks = open;
}

namespace {

// The end of the run of bytes from `p` that go into the text as they are: printable
// ASCII (with spaces and tabs in preformatted text) and whole UTF-8 characters that need
// no look of their own.
const unsigned char* RunEnd(const unsigned char* p, const unsigned char* end, bool preformatted)
{
    while (p < end) {
        const unsigned char c = *p;
        if ((c > 0x20 && c < 0x7F) || (preformatted && (c == ' ' || c == '\t'))) {
            ++p;
            continue;
        }
        if (c < 0x80)
            break;
        uint32_t cp = 0;
        const size_t n = Utf8::Decode(p, static_cast<size_t>(end - p), &cp);
        if (n == 0 || IsDropped(cp) || cp == 0x2028 || cp == 0x2029 || (!preformatted && cp == 0xA0))
            break;
        p += n;
    }
    return p;
}

} // namespace

void ReadableText::AppendSpecial(const unsigned char*& p, const unsigned char* end)
{
    uint32_t cp = 0;
    const size_t n = Utf8::Decode(p, static_cast<size_t>(end - p), &cp);
    if (n == 0) {
        BeforeWord();
        Put(kReplacement, 3);
        ++p;
        return;
    }
    p += n;
    if (cp == 0xA0)
        m_pendingSpace = true;
    else if (cp == 0x2028)
        LineBreak();
    else if (cp == 0x2029)
        ParagraphBreak();
    // else a character that is dropped
}

void ReadableText::Append(const char* utf8, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* const end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (IsAsciiSpace(c)) {
            m_pendingSpace = true;
            ++p;
        } else if (c < 0x20 || c == 0x7F) {
            ++p;
        } else if (const unsigned char* run = RunEnd(p, end, false); run > p) {
            BeforeWord();
            Put(reinterpret_cast<const char*>(p), static_cast<size_t>(run - p));
            p = run;
        } else {
            AppendSpecial(p, end);
        }
    }
}

void ReadableText::AppendPreformatted(const char* utf8, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* const end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c == '\n' || c == '\r') {
            if (c == '\r' && p + 1 < end && p[1] == '\n')
                ++p;
            ++p;
            m_pendingSpaces.clear(); // no spaces at a line's end
            // A line end right after another one (or after a break asked for) is an
            // empty line: a paragraph break.
            if (m_pendingBreak)
                ParagraphBreak();
            else
                LineBreak();
        } else if (c == '\f' || c == '\v') {
            ++p;
            ParagraphBreak();
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            ++p;
        } else if (const unsigned char* run = RunEnd(p, end, true); run > p) {
            // Spaces alone wait for the word after them: spaces that end a line are
            // dropped, spaces that begin one (indentation) stay.
            if (std::all_of(p, run, [](unsigned char b) { return b == ' ' || b == '\t'; })) {
                if (m_pendingSpaces.size() < 4096)
                    m_pendingSpaces.append(reinterpret_cast<const char*>(p), static_cast<size_t>(run - p));
            } else {
                BeforeWord();
                Put(reinterpret_cast<const char*>(p), static_cast<size_t>(run - p));
            }
            p = run;
        } else {
            AppendSpecial(p, end);
        }
    }
}

void ReadableText::Space()
{
    m_pendingSpace = true;
}

void ReadableText::LineBreak()
{
    m_pendingBreak = std::max(m_pendingBreak, 1);
}

void ReadableText::ParagraphBreak()
{
    m_pendingBreak = 2;
}

void ReadableText::MarkChapter(int level, const std::string& title, bool titleLine)
{
    ParagraphBreak();
    Mark mark;
    mark.byte = kUnplaced;
    mark.level = level;
    mark.title = OneLine(title);
    mark.titleLine = titleLine && !mark.title.empty();
    mark.open = true;
    m_marks.push_back(mark);
    ++m_openMarks;
    m_pendingMark = true;
}

void ReadableText::Finish(std::string* text, std::vector<BookChapter>* chapters)
{
    // The last line: no spaces at its end.
    size_t end = m_text.size();
    while (end > m_lineStart && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t'))
        --end;
    m_text.resize(end);
    CloseMarks();

    std::map<int, size_t> perLevel;
    for (const Mark& m : m_marks)
        if (m.byte != kUnplaced && m.level > 0)
            ++perLevel[m.level];
    int level = 0;
    for (const auto& l : perLevel) {
        if (l.second >= 2) {
            level = l.first;
            break;
        }
    }
    if (!level && !perLevel.empty())
        level = perLevel.begin()->first;

    chapters->clear();
    // Byte offsets to characters, in one pass: the marks are in text order.
    size_t byte = 0, chars = 0;
    for (const Mark& m : m_marks) {
        if (m.byte == kUnplaced || m.level != level || level == 0)
            continue;
        for (; byte < m.byte && byte < m_text.size(); ++byte)
            if (!Utf8::IsContinuation(static_cast<unsigned char>(m_text[byte])))
                ++chars;
        // Two marks at one place (a chapter without text of its own): the later one holds.
        if (!chapters->empty() && chapters->back().offset == chars)
            chapters->pop_back();
        chapters->push_back(BookChapter{chars, m.title});
    }
    text->swap(m_text);
    m_text.clear();
    m_pendingSpaces.clear();
    m_marks.clear();
    m_openMarks = 0;
    m_lineStart = 0;
    m_pendingBreak = 0;
    m_pendingSpace = false;
    m_pendingMark = false;
}

std::string ReadableText::OneLine(const std::string& text)
{
    ReadableText line(text.size() * 3 + 16);
    line.Append(text);
    // Breaks that a character such as U+2028 asked for become spaces.
    std::string out;
    out.reserve(line.m_text.size());
    for (char c : line.m_text) {
        if (c != '\n')
            out += c;
        else if (out.empty() || out.back() != ' ')
            out += ' ';
    }
    return out;
}
