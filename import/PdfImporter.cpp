// PdfImporter: poppler's words to lines on worker threads, then lines to paragraphs;
// see PdfImporter.h.
#include "import/PdfImporter.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <wx/translation.h>

#include "base/Utf8.h"
#include "import/PlainTextImporter.h"
#include "import/ReadableText.h"

const char* const PdfImporter::kNotPdf = wxTRANSLATE("it is damaged (it is no PDF that can be read)");
const char* const PdfImporter::kPassword = wxTRANSLATE("the PDF is protected by a password");
const char* const PdfImporter::kNoText =
    wxTRANSLATE("the PDF holds no text, only pictures of its pages (a scan?)");

namespace {

void Quiet(const std::string&, void*)
{
    // poppler's complaints about broken files: the import says what matters.
}

// poppler's UTF-16 as UTF-8; the Latin ligatures (U+FB00 to U+FB06) as their letters.
void AppendUtf16(const poppler::ustring& u, std::string& out)
{
    static const char* const ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        if (c >= 0xFB00 && c <= 0xFB06)
            out += ligatures[c - 0xFB00];
        else if (c >= 0x20 || c == '\t' || c == '\n')
            Utf8::Append(out, c);
    }
}

// The lines of one page in poppler's reading order (its text layout without the page's
// physical layout): blocks and columns one after the other, an empty line between them,
// words hyphenated at a line's end already joined.
PdfImporter::Page ReadPage(poppler::document& doc, int index)
{
    PdfImporter::Page lines;
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page)
        return lines;
    std::string text;
    AppendUtf16(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout), text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f' || line.back() == '\r'))
            line.pop_back();
        size_t lead = 0;
        while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\f'))
            ++lead;
        lines.push_back(line.substr(lead));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool IsRomanNumeral(const std::string& s)
{
    return !s.empty() && s.size() <= 8 && s.find_first_not_of("ivxlcdmIVXLCDM") == std::string::npos;
}

// A line that is only a page number: "12", "- 12 -", "xii", "Page 12", "12 of 40".
bool IsPageNumber(const std::string& line)
{
    std::string s;
    for (char c : line)
        if (c != ' ' && c != '-' && c != '[' && c != ']' && c != '(' && c != ')' && c != '|')
            s += c;
    std::string lower = s;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower.compare(0, 4, "page") == 0)
        lower.erase(0, 4);
    const size_t of = lower.find("of");
    if (of != std::string::npos && of > 0)
        lower = lower.substr(0, of) + lower.substr(of + 2);
    if (lower.empty())
        return false;
    return lower.find_first_not_of("0123456789") == std::string::npos || IsRomanNumeral(lower);
}

// A running head or foot is compared without its numbers (page and chapter numbers change).
std::string FurnitureKey(const std::string& line)
{
    std::string key;
    for (char c : line)
        if (!(c >= '0' && c <= '9') && c != ' ')
            key += c;
    return key;
}

bool EndsSentence(const std::string& s)
{
    if (s.empty())
        return false;
    const unsigned char last = static_cast<unsigned char>(s.back());
    if (last == '.' || last == '!' || last == '?' || last == ':' || last == '"' || last == ')')
        return true;
    // Closing quotation marks ’ ” »
    return (s.size() >= 3 && (s.compare(s.size() - 3, 3, "\xE2\x80\x99") == 0 ||
                              s.compare(s.size() - 3, 3, "\xE2\x80\x9D") == 0)) ||
        (s.size() >= 2 && s.compare(s.size() - 2, 2, "\xC2\xBB") == 0);
}

// The byte length of a hyphen that ends the line after a letter (0 when there is none):
// '-', U+2010 or a soft hyphen.
size_t TrailingHyphen(const std::string& s)
{
    size_t n = 0;
    if (!s.empty() && s.back() == '-')
        n = 1;
    else if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\xE2\x80\x90") == 0)
        n = 3;
    else if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\xC2\xAD") == 0)
        n = 2;
    if (!n || s.size() <= n)
        return 0;
    const unsigned char before = static_cast<unsigned char>(s[s.size() - n - 1]);
    const bool letter = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') || before >= 0x80;
    return letter ? n : 0;
}

bool StartsLowerCase(const std::string& s)
{
    if (s.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    if (c >= 'a' && c <= 'z')
        return true;
    // Letters outside ASCII: lower case Latin-1 and Latin Extended-A, Cyrillic а-я.
    uint32_t cp = 0;
    if (Utf8::Decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &cp) == 0)
        return false;
    return (cp >= 0xDF && cp <= 0xFF && cp != 0xF7) || (cp >= 0x430 && cp <= 0x45F) ||
        (cp >= 0x100 && cp <= 0x17F && (cp & 1));
}

// A table of contents' line: "Introduction ........ 12". The dot leader and the page
// number go; the entry stands on a line of its own. False for other lines.
bool StripDotLeader(std::string& line)
{
    size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ')
        --end;
    // The page number (or numeral) at the end.
    size_t number = end;
    while (number > 0 && line[number - 1] != ' ' && line[number - 1] != '.')
        --number;
    if (number == end || end - number > 8)
        return false;
    size_t at = number, dots = 0;
    while (at > 0 && (line[at - 1] == '.' || line[at - 1] == ' ')) {
        dots += line[at - 1] == '.';
        --at;
    }
    if (dots < 4)
        return false;
    line.resize(at);
    return true;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// The characters (code points) of UTF-8 text.
size_t Characters(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += !Utf8::IsContinuation(c);
    return n;
}

} // namespace

void PdfImporter::Assemble(const std::vector<Page>& pages, ReadableText& text)
{
    // Running heads and feet: the first or last line of a page whose text (numbers aside)
    // is the first or last line of at least three pages; page numbers anywhere there.
    std::map<std::string, int> heads, feet;
    for (const Page& page : pages) {
        if (page.empty())
            continue;
        ++heads[FurnitureKey(page.front())];
        if (page.size() > 1)
            ++feet[FurnitureKey(page.back())];
    }
    auto furniture = [&](const Page& page, size_t i) {
        if (i != 0 && i + 1 != page.size())
            return false;
        if (IsPageNumber(page[i]))
            return true;
        const std::string key = FurnitureKey(page[i]);
        if (key.empty())
            return false;
        const auto& counts = i == 0 ? heads : feet;
        const auto c = counts.find(key);
        return c != counts.end() && c->second >= 3;
    };

    for (const Page& page : pages) {
        text.ParagraphBreak();
        // The length of a full line of each block: most lines of a paragraph are about as
        // long, its last one shorter. The layout has already joined a line that ends in a
        // hyphen with the next one; in a block long enough for its median to be a full
        // line, such a pair (about twice as long) is left out here.
        std::vector<double> fullLength(page.size(), 0);
        for (size_t begin = 0; begin < page.size();) {
            size_t end = begin;
            std::vector<double> lengths;
            for (; end < page.size() && !page[end].empty(); ++end)
                lengths.push_back(static_cast<double>(Characters(page[end])));
            const double usual = lengths.size() >= 8 ? Percentile(lengths, 0.5) : 1e9;
            lengths.erase(std::remove_if(lengths.begin(), lengths.end(),
                                         [usual](double length) { return length > usual * 1.5; }),
                          lengths.end());
            const double full = Percentile(lengths, 0.8);
            for (size_t k = begin; k < end; ++k)
                fullLength[k] = full;
            begin = end + 1;
        }
        std::string pending; // the last line, held back for the hyphen it may end with
        size_t previousLength = 0;
        bool previous = false, previousEntry = false, previousEnds = false;
        for (size_t i = 0; i < page.size(); ++i) {
            if (furniture(page, i))
                continue;
            std::string line = page[i];
            if (line.empty()) {
                // Between blocks and columns.
                text.Append(pending);
                pending.clear();
                text.ParagraphBreak();
                previous = false;
                continue;
            }
            const bool entry = StripDotLeader(line);
            const double full = fullLength[i];
            if (!previous) {
                pending = line;
            } else if (entry || previousEntry) {
                // Entries of a table of contents are lines of their own.
                text.Append(pending);
                text.LineBreak();
                pending = line;
            } else if (previousLength < full * 0.6 || (previousEnds && previousLength < full * 0.85)) {
                // A short line ends its paragraph (a heading, a paragraph's last line).
                text.Append(pending);
                text.ParagraphBreak();
                pending = line;
            } else if (const size_t hyphen = TrailingHyphen(pending); hyphen && StartsLowerCase(line)) {
                pending.resize(pending.size() - hyphen);
                pending += line;
            } else {
                text.Append(pending);
                text.Space();
                pending = line;
            }
            previous = true;
            previousEntry = entry;
            previousEnds = EndsSentence(line);
            // Of a joined pair, only its second line's length tells whether it ends short.
            previousLength = Characters(line);
            if (full > 0 && static_cast<double>(previousLength) > full * 1.4)
                previousLength -= static_cast<size_t>(full);
            // Only the paragraph's end is held back.
            const size_t cut = pending.rfind(' ');
            if (cut != std::string::npos && cut > 0 && pending.size() > 4096) {
                text.Append(pending.data(), cut);
                text.Space();
                pending.erase(0, cut + 1);
            }
        }
        text.Append(pending);
        if (text.Overflowed())
            return;
    }
}

bool PdfImporter::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                         ImportFailure* failure) const
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(Quiet, nullptr); });
    if (size > static_cast<size_t>(INT32_MAX))
        return failure->Set(ImportError::TooLarge, PlainTextImporter::kTooLarge);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(bytes, static_cast<int>(size)));
    if (!doc)
        return failure->Set(ImportError::Damaged, kNotPdf);
    if (doc->is_locked())
        return failure->Set(ImportError::PasswordProtected, kPassword);
    const int pageCount = doc->pages();

    // Pages in contiguous ranges, one range to a thread; each thread has a document of
    // its own, loaded here before the threads start.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int workers = static_cast<int>(std::min<unsigned>({cores, 4u, static_cast<unsigned>(pageCount / 8 + 1)}));
    std::vector<std::unique_ptr<poppler::document>> docs;
    docs.push_back(std::move(doc));
    for (int w = 1; w < workers; ++w) {
        std::unique_ptr<poppler::document> more(poppler::document::load_from_raw_data(bytes, static_cast<int>(size)));
        if (!more)
            break;
        docs.push_back(std::move(more));
    }
    std::vector<Page> pages(static_cast<size_t>(std::max(0, pageCount)));
    auto work = [&](size_t w) {
        const int first = static_cast<int>(static_cast<long>(pageCount) * static_cast<long>(w) / docs.size());
        const int last = static_cast<int>(static_cast<long>(pageCount) * static_cast<long>(w + 1) / docs.size());
        for (int i = first; i < last; ++i)
            pages[static_cast<size_t>(i)] = ReadPage(*docs[w], i);
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < docs.size(); ++w)
        threads.emplace_back(work, w);
    work(0);
    for (std::thread& t : threads)
        t.join();

    ReadableText text(limits.maxTextBytes);
    Assemble(pages, text);
    if (text.Overflowed())
        return failure->Set(ImportError::TooLarge, PlainTextImporter::kTooLarge);
    if (text.Empty())
        return failure->Set(ImportError::NoText, kNoText);
    AppendUtf16(docs[0]->get_title(), out->outline.title);
    AppendUtf16(docs[0]->get_author(), out->outline.author);
    out->outline.title = ReadableText::OneLine(out->outline.title);
    out->outline.author = ReadableText::OneLine(out->outline.author);
    text.Finish(&out->text, &out->outline.chapters);
    return true;
}
