// ImportContract: see ImportContract.h.
#include "tests/fuzz/ImportContract.h"

#include "base/Utf8.h"
#include "import/DocumentImporter.h"
#include "tests/fixtures/ImportFixtures.h"

namespace {

// A name outside the table gives Unknown rather than an error; Check reports the format by name
// when ImporterFor has no importer for it.
DocumentImporter::Format FormatNamed(const std::string& name)
{
    using F = DocumentImporter::Format;
    static const struct {
        const char* name;
        F format;
    } formats[] = {{"plain_text", F::PlainText}, {"markdown", F::Markdown}, {"html", F::Html}, {"epub", F::Epub},
                   {"fb2", F::Fb2},              {"odt", F::Odt},           {"docx", F::Docx}, {"pdf", F::Pdf}};
    for (const auto& f : formats)
        if (name == f.name)
            return f.format;
    return F::Unknown;
}

// An empty string passes, so a document may lack a title or an author; Check tests chapter titles
// for emptiness itself.
bool OneLine(const std::string& s)
{
    return Utf8::IsValid(s) && s.find('\n') == std::string::npos && s.find('\t') == std::string::npos &&
        (s.empty() || (s.front() != ' ' && s.back() != ' '));
}

// Returns the first broken rule, or an empty string. Validity comes before the byte scan because
// the scan's test for 0xC2 relies on that byte being a lead byte.
std::string CheckText(const std::string& t, size_t limit)
{
    if (t.size() > limit)
        return "the text is past its limit";
    if (!Utf8::IsValid(t))
        return "the text is not UTF-8";
    for (size_t i = 0; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return "a control character at byte " + std::to_string(i);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, passes.
        if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) < 0xA0)
            return "a C1 control character at byte " + std::to_string(i);
        if (c == '\n' && i > 0 && (t[i - 1] == ' ' || t[i - 1] == '\t'))
            return "a line ends in white space at byte " + std::to_string(i);
        // Fires on the third line feed in a row: "a\n\nb" passes, "a\n\n\nb" fails at byte 3.
        if (c == '\n' && i >= 2 && t[i - 1] == '\n' && t[i - 2] == '\n')
            return "two empty lines in a row at byte " + std::to_string(i);
    }
    // The last line has no line feed after it, so the loop can't see white space at its end.
    if (!t.empty() && (t.front() == '\n' || t.back() == '\n' || t.back() == ' ' || t.back() == '\t'))
        return "white space at the text's start or end";
    return std::string();
}

} // namespace

std::string ImportContract::Check(const std::string& format, const uint8_t* data, size_t size)
{
    const Importer* importer = DocumentImporter::ImporterFor(FormatNamed(format));
    if (!importer)
        return "no importer named " + format;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool archive = format == "epub" || format == "odt" || format == "docx";
    // A ZIP archive normally starts with "PK" itself, so raw archive bytes need a leading 'R' to
    // avoid being taken for a parts list.
    if (archive && size > 0 && data[0] == 'P')
        bytes = fixtures::Zip(fixtures::PartsFromSeed(reinterpret_cast<const char*>(data), size), false);
    else if (archive && size > 0 && data[0] == 'R')
        bytes.erase(0, 1);

    // Small limits, so that inputs that would grow large reach them.
    ImportLimits limits;
    limits.maxTextBytes = 1 << 20;
    limits.maxUnpackedBytes = 16 << 20;
    ImportedDocument doc;
    ImportFailure failure;
    // Refusing the input keeps the contract, provided both an error code and a non-empty reason
    // come with it.
    if (!importer->Import(bytes.data(), bytes.size(), limits, &doc, &failure)) {
        if (failure.error == ImportError::None || !failure.reason || !*failure.reason)
            return "a failure without a reason";
        return std::string();
    }
    std::string broken = CheckText(doc.text, limits.maxTextBytes);
    if (!broken.empty())
        return broken;
    if (!OneLine(doc.outline.title) || !OneLine(doc.outline.author))
        return "the title or the author is not one line";
    // Chapter offsets count characters; each begins a line.
    size_t chars = 0, byte = 0, last = 0;
    // `chars` and `byte` move forward together and carry over between chapters, so the text is
    // walked once; this needs the offsets to increase, hence the order check first. With "é\nB"
    // and offset 2, the walk stops at byte 3, just after the line feed.
    for (size_t k = 0; k < doc.outline.chapters.size(); ++k) {
        const BookChapter& c = doc.outline.chapters[k];
        if (k > 0 && c.offset <= last)
            return "chapters out of order";
        last = c.offset;
        while (chars < c.offset && byte < doc.text.size()) {
            ++byte;
            while (byte < doc.text.size() && Utf8::IsContinuation(static_cast<unsigned char>(doc.text[byte])))
                ++byte;
            ++chars;
        }
        // An offset equal to the text's length fails too, so an empty text can have no chapters.
        if (chars != c.offset || byte >= doc.text.size())
            return "a chapter past the text's end";
        if (byte > 0 && doc.text[byte - 1] != '\n')
            return "a chapter inside a line";
        if (c.title.empty() || !OneLine(c.title))
            return "a chapter without a one-line title";
    }
    return std::string();
}
