// HtmlImporter: the page's encoding, then the parser and HtmlTextExtractor; see
// HtmlImporter.h.
#include "import/HtmlImporter.h"

#include "base/Utf8.h"
#include "import/HtmlTextExtractor.h"
#include "import/PlainTextImporter.h"
#include "import/ReadableText.h"
#include "import/TextEncoding.h"
#include "import/XmlSaxReader.h"

namespace {

// Where a page declares its encoding: within its first bytes.
const size_t kDeclarationWindow = 4096;

// Changes only A to Z, whatever the locale, so the length and any bytes above ASCII stay as they
// were.
std::string LowerAscii(const char* bytes, size_t size)
{
    std::string s(bytes, size);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The encoding name that starts at `at` (after "charset=" or "encoding=").
std::string NameAt(const std::string& s, size_t at)
{
    // For charset="utf-8" the opening quote is skipped and the closing one ends the name, giving
    // utf-8; when no name character follows, the result is empty.
    while (at < s.size() && (s[at] == ' ' || s[at] == '"' || s[at] == '\''))
        ++at;
    size_t end = at;
    while (end < s.size() &&
           ((s[end] >= 'a' && s[end] <= 'z') || (s[end] >= '0' && s[end] <= '9') || s[end] == '-' || s[end] == '_' ||
            s[end] == '.' || s[end] == ':'))
        ++end;
    return s.substr(at, end - at);
}

} // namespace

std::string HtmlImporter::DeclaredEncoding(const char* bytes, size_t size)
{
    const std::string head = LowerAscii(bytes, std::min(size, kDeclarationWindow));
    if (head.compare(0, 5, "<?xml") == 0) {
        const size_t end = head.find("?>");
        const size_t enc = head.find("encoding=");
        // If "?>" lies beyond the window, `end` is npos, the largest size_t, and the encoding
        // found is still accepted. The 9 is the length of "encoding=".
        if (enc != std::string::npos && enc < end) {
            const std::string name = NameAt(head, enc + 9);
            if (!name.empty())
                return TextEncoding::Canonical(name);
        }
    }
    // One search serves both forms of meta, since each contains "charset=". The comparison with
    // `end` keeps a match in later markup from being credited to this tag, and the first tag with
    // a name decides.
    for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
        const size_t end = head.find('>', meta);
        const size_t charset = head.find("charset=", meta);
        if (charset != std::string::npos && (end == std::string::npos || charset < end)) {
            const std::string name = NameAt(head, charset + 8);
            if (!name.empty())
                return TextEncoding::Canonical(name);
        }
    }
    return std::string();
}

bool HtmlImporter::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                          ImportFailure* failure) const
{
    ReadableText text(limits.maxTextBytes);
    text.Reserve(size);
    HtmlTextExtractor::Options options;
    HtmlTextExtractor extractor(text, options);
    bool parsed = false;
    if (m_xhtml) {
        // XML knows its own encoding; a file that is no XML after all is read as HTML.
        parsed = XmlSaxReader::Parse(bytes, size, extractor, XmlSaxReader::Syntax::Xml);
    }
    if (!parsed) {
        if (TextEncoding::LooksBinary(bytes, size))
            return failure->Set(ImportError::UnknownFormat, PlainTextImporter::kNotText);
        size_t mark = 0;
        std::string encoding = TextEncoding::FromByteOrderMark(bytes, size, &mark);
        if (encoding.empty())
            encoding = DeclaredEncoding(bytes, size);
        std::string utf8;
        // `mark` stays 0 without a byte order mark; otherwise the parser must not see those bytes
        // as text.
        const char* data = bytes + mark;
        size_t dataSize = size - mark;
        // A claim of UTF-8 is checked, not believed: a page that declares it but holds invalid
        // bytes goes to the conversion below. Valid bytes are parsed in place without a copy.
        if ((encoding.empty() || encoding == "UTF-8") && Utf8::IsValid(data, dataSize)) {
            // The bytes as they are.
        } else {
            if (encoding.empty() || !TextEncoding::ToUtf8(data, dataSize, encoding, &utf8)) {
                // No declaration, or one the system does not know: guessed.
                utf8.clear();
                TextEncoding::DecodeText(data, dataSize, &utf8);
            }
            // `data` now points into utf8, which is why that string is declared outside this
            // branch: it has to live, unchanged, until the parse is over.
            data = utf8.data();
            dataSize = utf8.size();
        }
        parsed = XmlSaxReader::Parse(data, dataSize, extractor, XmlSaxReader::Syntax::Html);
    }
    if (text.Overflowed())
        return failure->Set(ImportError::TooLarge, PlainTextImporter::kTooLarge);
    out->outline.title = extractor.Title();
    out->outline.author = extractor.Author();
    text.Finish(&out->text, &out->outline.chapters);
    return true;
}
