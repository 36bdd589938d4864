// SentenceFinder: paragraphs by lines, sentences by ICU's rules and our abbreviations.
#include "editor/SentenceFinder.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

const long kChunk = 4096;

bool IsBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\f' || c == U'\v' || c == 0xA0 || c == 0x202F ||
        (c > 0x7F && u_isUWhiteSpace(static_cast<UChar32>(c)));
}

// A quotation mark or bracket that closes: one that stands after a blank still belongs
// to the sentence before it (French « Bonjour. » leaves a blank before »).
bool IsClosingMark(char32_t c)
{
    if (c == U'"' || c == U'\'' || c == U')' || c == U']' || c == 0xBB || c == 0xAB)
        return true;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_END_PUNCTUATION || type == U_FINAL_PUNCTUATION;
}

bool IsOpeningMark(char32_t c)
{
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return c == U'(' || c == U'[' || c == U'"' || c == U'\'' || type == U_START_PUNCTUATION ||
        type == U_INITIAL_PUNCTUATION || c == 0xAB || c == 0xBB;
}

bool IsLetter(char32_t c)
{
    return u_isalpha(static_cast<UChar32>(c));
}

bool IsLower(char32_t c)
{
    return u_islower(static_cast<UChar32>(c));
}

bool IsDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// Words that end in a full stop without ending their sentence, as written (the stop not
// included). English, German and French, whatever the voice's language: a text quotes
// names and titles of other languages, and none of these ends a sentence of another.
// Words that are also common at a sentence's end ("etc.", "usw.", "Inc.") are left out.
const std::set<std::u32string>& Abbreviations()
{
    static const std::set<std::u32string> words = {
        // English
        U"Mr", U"Mrs", U"Ms", U"Mssrs", U"Messrs", U"Dr", U"Drs", U"Prof", U"Sr", U"Jr", U"St", U"Mt", U"Ft", U"Gen",
        U"Col", U"Capt", U"Lt", U"Sgt", U"Rev", U"Hon", U"Gov", U"Sen", U"Rep", U"Pres", U"vs", U"cf", U"approx",
        U"e.g", U"i.e", U"viz", U"ca",
        // German
        U"Hr", U"Hrn", U"Fr", U"Frl", U"Dipl", U"Ing", U"Dipl.-Ing", U"Dr.-Ing", U"bzw", U"vgl", U"ggf", U"evtl",
        U"sog", U"Str", U"Tel", U"inkl", U"exkl", U"zzgl", U"z.B", U"d.h", U"u.a", U"o.ä", U"s.o", U"s.u", U"u.U",
        U"z.T", U"i.d.R", U"v.a", U"u.v.m", U"z.Zt", U"Std", U"Min", U"Mio", U"Mrd",
        // French
        U"MM", U"Mme", U"Mmes", U"Mlle", U"Mlles", U"Me", U"Mgr", U"Pr", U"av", U"apr", U"env", U"c.-à-d", U"Ste",
        U"bd", U"boul", U"ex"};
    return words;
}

// Words that do not end a sentence when a number follows ("No. 5", "S. 12").
const std::set<std::u32string>& NumberAbbreviations()
{
    static const std::set<std::u32string> words = {U"No",  U"Nos",  U"no",  U"Nr",  U"Vol",  U"vol", U"pp",
                                                   U"Fig", U"fig",  U"Bd",  U"Abs", U"Art",  U"Kap", U"Bde",
                                                   U"Jh",  U"Ziff", U"Tab", U"ch",  U"chap", U"art", U"n"};
    return words;
}

// "de-CH", "de_DE" -> "de".
std::string PrimaryLanguage(const std::string& language)
{
    std::string primary;
    for (char c : language) {
        if (c == '-' || c == '_' || c == '@' || c == '.')
            break;
        primary += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return primary;
}

} // namespace

// ICU's sentence iterator for the language. Its own lists of abbreviations ("@ss=standard")
// are not used: they hold words that end many sentences (German "er.").
struct SentenceFinder::Breaker {
    explicit Breaker(const std::string& language)
    {
        const std::string name = language.empty() ? std::string("en") : language;
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(icu::BreakIterator::createSentenceInstance(icu::Locale(name.c_str()), status));
        if (U_FAILURE(status) || !iterator) {
            status = U_ZERO_ERROR;
            iterator.reset(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                iterator.reset();
        }
    }
    std::unique_ptr<icu::BreakIterator> iterator;
};

SentenceFinder::SentenceFinder(TextReader reader, long length, const std::string& language)
    : m_reader(std::move(reader)), m_length(std::max(0L, length)), m_language(PrimaryLanguage(language)),
      m_breaker(new Breaker(m_language))
{
}

SentenceFinder::~SentenceFinder() = default;

std::u32string SentenceFinder::Read(long from, long to)
{
    from = std::max(0L, std::min(from, m_length));
    to = std::max(from, std::min(to, m_length));
    return from < to ? m_reader(from, to) : std::u32string();
}

SentenceFinder::Line SentenceFinder::LineAt(long pos)
{
    pos = std::max(0L, std::min(pos, m_length));
    Line line;
    line.from = 0;
    for (long end = pos; end > 0;) {
        const long begin = std::max(0L, end - kChunk);
        const std::u32string piece = Read(begin, end);
        const size_t at = piece.rfind(U'\n');
        if (at != std::u32string::npos) {
            line.from = begin + long(at) + 1;
            break;
        }
        end = begin;
    }
    line.to = m_length;
    for (long begin = pos; begin < m_length;) {
        const long end = std::min(m_length, begin + kChunk);
        const std::u32string piece = Read(begin, end);
        const size_t at = piece.find(U'\n');
        if (at != std::u32string::npos) {
            line.to = begin + long(at);
            break;
        }
        begin = end;
    }
    return line;
}

bool SentenceFinder::HasText(const Line& line)
{
    if (line.from < 0)
        return false;
    for (long begin = line.from; begin < line.to; begin += kChunk) {
        const std::u32string piece = Read(begin, std::min(line.to, begin + kChunk));
        if (std::any_of(piece.begin(), piece.end(), [](char32_t c) { return !IsBlank(c); }))
            return true;
    }
    return false;
}

SentenceFinder::Line SentenceFinder::NextTextLine(const Line& line)
{
    for (Line next = line; next.to < m_length;) {
        next = LineAt(next.to + 1);
        if (HasText(next))
            return next;
    }
    Line none;
    none.from = none.to = -1;
    return none;
}

SentenceFinder::Line SentenceFinder::PreviousTextLine(const Line& line)
{
    for (Line previous = line; previous.from > 0;) {
        previous = LineAt(previous.from - 1);
        if (HasText(previous))
            return previous;
    }
    Line none;
    none.from = none.to = -1;
    return none;
}

std::vector<long> SentenceFinder::LineSentenceStarts(const Line& line)
{
    std::vector<long> starts;
    if (line.from < 0)
        return starts;
    starts = SentenceStarts(Read(line.from, line.to));
    for (long& s : starts)
        s += line.from;
    return starts;
}

bool SentenceFinder::AbbreviationBefore(const std::u32string& text, long dot) const
{
    long begin = dot;
    while (begin > 0 && !IsBlank(text[size_t(begin - 1)]) && !IsOpeningMark(text[size_t(begin - 1)]))
        --begin;
    const std::u32string word = text.substr(size_t(begin), size_t(dot - begin));
    if (word.empty() || (!IsLetter(word[0]) && !IsDigit(word[0])))
        return false;
    // A single letter: an initial ("J. R. R. Tolkien"), or a piece of "z. B.", "d. h.";
    // but the English pronoun ends many a sentence ("So do I.").
    if (word.size() == 1 && IsLetter(word[0]))
        return !(word[0] == U'I' && (m_language.empty() || m_language == "en"));
    if (Abbreviations().count(word))
        return true;
    // An abbreviation written small is written with a capital at a sentence's start
    // ("Vgl. S. 12").
    if (!IsLower(word[0])) {
        std::u32string small = word;
        small[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(word[0])));
        if (IsLower(small[0]) && Abbreviations().count(small))
            return true;
    }
    // Small letters joined by stops: "e.g.", "z.B.", "u.a." and the like.
    bool dotted = word.size() >= 3;
    for (size_t i = 0; dotted && i < word.size(); ++i)
        dotted = i % 2 == 0 ? IsLetter(word[i]) && IsLower(word[i]) : word[i] == U'.';
    if (dotted)
        return true;
    // German writes ordinal numbers with a stop ("am 3. Oktober", "das 19. Jahrhundert").
    if (m_language == "de" && word.size() <= 3 && std::all_of(word.begin(), word.end(), IsDigit))
        return true;
    if (NumberAbbreviations().count(word)) {
        size_t next = size_t(dot) + 1;
        while (next < text.size() && IsBlank(text[next]))
            ++next;
        return next < text.size() && IsDigit(text[next]);
    }
    return false;
}

std::vector<long> SentenceFinder::SentenceStarts(const std::u32string& paragraph) const
{
    std::vector<long> starts;
    const long n = long(paragraph.size());
    long first = 0;
    while (first < n && IsBlank(paragraph[size_t(first)]))
        ++first;
    if (first >= n)
        return starts;
    starts.push_back(first);
    icu::BreakIterator* iterator = m_breaker->iterator.get();
    if (!iterator)
        return starts;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(paragraph.data()), int32_t(n));
    iterator->setText(text);
    // ICU counts UTF-16 units; positions here count code points.
    int32_t unit = 0;
    long point = 0;
    for (int32_t boundary = iterator->first(); boundary != icu::BreakIterator::DONE; boundary = iterator->next()) {
        point += text.countChar32(unit, boundary - unit);
        unit = boundary;
        long b = point;
        if (b <= 0 || b >= n)
            continue;
        // Closing marks after a blank, and the blanks after them, stay with the sentence
        // before.
        long after = b;
        while (after < n && IsClosingMark(paragraph[size_t(after)]))
            ++after;
        if (after > b && (after == n || IsBlank(paragraph[size_t(after)])))
            b = after;
        while (b < n && IsBlank(paragraph[size_t(b)]))
            ++b;
        if (b >= n || b <= starts.back())
            continue;
        // The character that ended the sentence, before the blanks and closing marks.
        long end = b - 1;
        while (end > starts.back() && (IsBlank(paragraph[size_t(end)]) || IsClosingMark(paragraph[size_t(end)])))
            --end;
        if (paragraph[size_t(end)] == U'.' && AbbreviationBefore(paragraph, end))
            continue;
        starts.push_back(b);
    }
    return starts;
}

long SentenceFinder::NextParagraph(long pos)
{
    const Line line = LineAt(pos);
    if (HasText(line)) {
        const std::vector<long> starts = LineSentenceStarts(line);
        if (!starts.empty() && starts.front() > pos)
            return starts.front();
    }
    const Line next = NextTextLine(line);
    return next.from < 0 ? -1 : LineSentenceStarts(next).front();
}

long SentenceFinder::PreviousParagraph(long pos)
{
    const Line line = LineAt(pos);
    Line current = line;
    const std::vector<long> starts = LineSentenceStarts(line);
    if (starts.empty() || starts.front() > pos) {
        current = PreviousTextLine(line);
        if (current.from < 0)
            return NextParagraph(pos);
    }
    const Line previous = PreviousTextLine(current);
    return LineSentenceStarts(previous.from < 0 ? current : previous).front();
}

long SentenceFinder::NextSentence(long pos)
{
    const Line line = LineAt(pos);
    for (long s : LineSentenceStarts(line)) {
        if (s > pos)
            return s;
    }
    const Line next = NextTextLine(line);
    return next.from < 0 ? -1 : LineSentenceStarts(next).front();
}

long SentenceFinder::PreviousSentence(long pos)
{
    // The sentences of the paragraph that holds `pos`, and which of them holds it.
    Line line = LineAt(pos);
    std::vector<long> starts = LineSentenceStarts(line);
    long index = long(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    if (index < 0) {
        const Line previous = PreviousTextLine(line);
        if (previous.from < 0)
            return starts.empty() ? NextSentence(pos) : starts.front();
        line = previous;
        starts = LineSentenceStarts(line);
        index = long(starts.size()) - 1;
    }
    if (index > 0)
        return starts[size_t(index - 1)];
    const Line previous = PreviousTextLine(line);
    return previous.from < 0 ? starts.front() : LineSentenceStarts(previous).back();
}
