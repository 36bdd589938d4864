// DocxImporter: styles, the main part's elements and what each does to the text; see
// DocxImporter.h.
#include "import/DocxImporter.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

#include <wx/translation.h>

#include "import/EpubImporter.h"
#include "import/MetadataReader.h"
#include "import/ReadableText.h"
#include "import/XmlSaxReader.h"
#include "import/ZipArchive.h"

// Turns the parts of a Word archive into readable text with SAX handlers that run one after
// another. RelationshipsHandler finds the main part, StylesHandler collects the heading levels,
// and DocumentHandler writes the main part's text into a ReadableText, asking the styles for a
// level whenever a paragraph names its style. The styles must therefore be read completely before
// the main part. Failures in the first two parts are passed over and defaults used, while the
// result of the main part is the result of the import.
const char* const DocxImporter::kNotDocx =
    wxTRANSLATE("it is damaged (it is no Word document: its word/document.xml is missing)");

namespace {

const char kOfficeDocument[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// _rels/.rels: the target of the office document relationship.
class RelationshipsHandler : public XmlSaxHandler {
public:
    std::string target;
    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        if (target.empty() && std::strcmp(name, "Relationship") == 0 && a.Value("Type") == kOfficeDocument)
            target = a.Value("Target");
    }
    void EndElement(const char*, const char*) override { }
    void Characters(const char*, size_t) override { }
};

// word/styles.xml: the heading level of each paragraph style (0 for none).
class StylesHandler : public XmlSaxHandler {
public:
    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        if (std::strcmp(name, "style") == 0) {
            // `m_id` is empty outside a style and within character or table styles, which makes
            // the branches below ignore their contents. A style without a type counts as a
            // paragraph style.
            m_id = a.Value("type") == "paragraph" || a.Value("type").empty() ? a.Value("styleId") : std::string();
        } else if (m_id.empty()) {
            return;
        } else if (std::strcmp(name, "name") == 0) {
            std::string n = a.Value("val");
            for (char& c : n)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            // "heading 2" gives level 2. The name beats outlineLvl in either order: this branch
            // overwrites a level found earlier, and the outlineLvl branch leaves one already set
            // alone.
            if (n.compare(0, 8, "heading ") == 0) {
                const int level = std::atoi(n.c_str() + 8);
                if (level >= 1 && level <= 9)
                    m_styles[m_id].level = level;
            }
        } else if (std::strcmp(name, "outlineLvl") == 0) {
            const int level = std::atoi(a.Value("val").c_str());
            // Outline levels count from 0, so "0" becomes level 1; 9 and above give no heading.
            if (level >= 0 && level < 9 && !m_styles[m_id].level)
                m_styles[m_id].level = level + 1;
        } else if (std::strcmp(name, "basedOn") == 0) {
            m_styles[m_id].basedOn = a.Value("val");
        }
    }
    void EndElement(const char* name, const char*) override
    {
        if (std::strcmp(name, "style") == 0)
            m_id.clear();
    }
    void Characters(const char*, size_t) override { }

    // The level of a style, through the styles it is based on.
    int Level(const std::string& id) const
    {
        std::string at = id;
        // The nearest style with a level of its own decides: one without a level, based on
        // "heading 2", gives 2. The 16 steps put an end to a chain of styles that leads back to
        // itself.
        for (int step = 0; step < 16 && !at.empty(); ++step) {
            const auto s = m_styles.find(at);
            if (s == m_styles.end())
                return 0;
            if (s->second.level)
                return s->second.level;
            at = s->second.basedOn;
        }
        return 0;
    }

private:
    struct Style {
        int level = 0;
        std::string basedOn;
    };
    std::map<std::string, Style> m_styles;
    std::string m_id;
};

enum class Kind {
    Other, Paragraph, Properties, Style, Outline, Numbering, Text, Tab, Break, Hyphen, Cell, Row, Table, Skip
};

// Start and end tags both go through this table, so the two ends of an element agree on its kind.
// The keys are views of string literals, and a lookup copies no string.
Kind KindOf(const char* name)
{
    static const std::unordered_map<std::string_view, Kind> kinds = {
        {"p", Kind::Paragraph},
        {"pPr", Kind::Properties},
        {"pStyle", Kind::Style},
        {"outlineLvl", Kind::Outline},
        {"numPr", Kind::Numbering},
        {"t", Kind::Text},
        {"tab", Kind::Tab},
        {"ptab", Kind::Tab},
        {"br", Kind::Break},
        {"cr", Kind::Break},
        {"noBreakHyphen", Kind::Hyphen},
        {"tc", Kind::Cell},
        {"tr", Kind::Row},
        {"tbl", Kind::Table},
        // Deleted and moved-away text, field instructions, the fallback copy of a text
        // box, a content control's properties (its placeholder), run properties.
        {"del", Kind::Skip},
        {"moveFrom", Kind::Skip},
        {"instrText", Kind::Skip},
        {"delInstrText", Kind::Skip},
        {"delText", Kind::Skip},
        {"Fallback", Kind::Skip},
        {"sdtPr", Kind::Skip},
        {"rPr", Kind::Skip},
    };
    const auto k = kinds.find(std::string_view(name));
    return k == kinds.end() ? Kind::Other : k->second;
}

class DocumentHandler : public XmlSaxHandler {
public:
    DocumentHandler(ReadableText& text, const StylesHandler& styles) : m_text(text), m_styles(styles) { }

    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        // `m_skip` is a depth: del, r and delText nested in each other count 1, 2, 3, and their
        // end tags bring it back to 0, where text is taken again.
        if (m_skip) {
            ++m_skip;
            return;
        }
        const Kind kind = KindOf(name);
        // Also a depth, counted from pPr. Elements inside do not reach the switch below, so a tab
        // stop defined in the properties adds no space to the text.
        if (m_inProperties) {
            ++m_inProperties;
            if (kind == Kind::Style)
                m_level = m_styles.Level(a.Value("val"));
            else if (kind == Kind::Outline) {
                const int level = std::atoi(a.Value("val").c_str());
                if (level >= 0 && level < 9)
                    m_level = level + 1;
            } else if (kind == Kind::Numbering) {
                m_listItem = true;
            }
            return;
        }
        // The paragraph's properties come first; whatever comes next begins its text.
        if (m_paragraphPending && kind != Kind::Properties)
            BeginParagraph();
        switch (kind) {
        case Kind::Skip: m_skip = 1; break;
        case Kind::Paragraph:
            // The break before a paragraph depends on its level and list mark, which are not known
            // yet. BeginParagraph runs at the end of the properties, at another child element or
            // at the paragraph's end, whichever comes first.
            m_paragraphPending = true;
            m_level = 0;
            m_listItem = false;
            break;
        case Kind::Properties: m_inProperties = 1; break;
        case Kind::Text: m_inText = true; break;
        case Kind::Tab: m_text.Space(); break;
        case Kind::Break:
            if (a.Value("type") == "page")
                m_text.ParagraphBreak();
            else
                m_text.LineBreak();
            break;
        case Kind::Hyphen: m_text.Append("-", 1); break;
        case Kind::Cell:
            // A count and not a flag, because tables nest: after an inner cell ends, the outer one
            // is still open.
            ++m_cell;
            m_text.LineBreak();
            break;
        case Kind::Row: m_text.LineBreak(); break;
        case Kind::Table: m_text.ParagraphBreak(); break;
        default: break;
        }
    }

    void EndElement(const char* name, const char*) override
    {
        if (m_skip) {
            --m_skip;
            return;
        }
        if (m_inProperties) {
            if (--m_inProperties == 0 && m_paragraphPending)
                BeginParagraph();
            return;
        }
        switch (KindOf(name)) {
        case Kind::Paragraph:
            if (m_paragraphPending)
                BeginParagraph(); // an empty paragraph: a break all the same
            m_paragraphPending = false;
            m_previousListItem = m_listItem;
            // A heading asks for a paragraph break after it too, since what follows, such as a
            // list item or a cell, may itself ask for no more than a line break.
            if (m_level)
                m_text.ParagraphBreak();
            break;
        case Kind::Text: m_inText = false; break;
        case Kind::Cell:
            --m_cell;
            m_text.LineBreak();
            break;
        case Kind::Table: m_text.ParagraphBreak(); break;
        default: break;
        }
    }

    void Characters(const char* bytes, size_t size) override
    {
        // Only the text of runs: the rest of the part is markup and white space.
        if (m_inText && !m_skip)
            m_text.Append(bytes, size);
    }

private:
    // A heading's level comes before list and cell. A list item gets a line break only if the
    // paragraph before was one as well: for a plain paragraph followed by two items, the first
    // item begins with a paragraph break and the second with a line break.
    void BeginParagraph()
    {
        m_paragraphPending = false;
        if (m_level)
            m_text.MarkChapter(m_level);
        else if ((m_listItem && m_previousListItem) || m_cell)
            m_text.LineBreak();
        else
            m_text.ParagraphBreak();
    }

    // Both objects belong to the caller and must outlive the handler.
    ReadableText& m_text;
    const StylesHandler& m_styles;
    int m_skip = 0, m_inProperties = 0, m_cell = 0, m_level = 0;
    bool m_paragraphPending = false, m_inText = false, m_listItem = false, m_previousListItem = false;
};

} // namespace

bool DocxImporter::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                          ImportFailure* failure) const
{
    ZipArchive zip(bytes, size, limits.maxUnpackedBytes);
    if (!zip.IsOpen(failure))
        return false;
    // This name stands unless the relationships give a part that the archive really has.
    std::string main = "word/document.xml";
    ImportFailure ignored;
    if (zip.Has("_rels/.rels")) {
        RelationshipsHandler rels;
        zip.ParseXml("_rels/.rels", rels, &ignored);
        const std::string target = EpubImporter::ResolvePath(std::string(), rels.target);
        if (!target.empty() && zip.Has(target))
            main = target;
    }
    const size_t slash = main.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : main.substr(0, slash + 1);
    StylesHandler styles;
    // Looked for beside the main part: "word/document.xml" leads to "word/styles.xml". Without it
    // Level returns 0, and headings come from outline levels set in the paragraphs themselves.
    if (zip.Has(folder + "styles.xml"))
        zip.ParseXml(folder + "styles.xml", styles, &ignored);

    ReadableText text(limits.maxTextBytes);
    DocumentHandler document(text, styles);
    return MetadataReader::ImportParts(zip, main, document, text, "docProps/core.xml", kNotDocx, out, failure);
}
