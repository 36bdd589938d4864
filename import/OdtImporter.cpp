// OdtImporter: content.xml's elements and what each does to the text; see OdtImporter.h.
#include "import/OdtImporter.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <wx/translation.h>

#include "import/MetadataReader.h"
#include "import/ReadableText.h"
#include "import/XmlSaxReader.h"
#include "import/ZipArchive.h"

// Turns the SAX events of an archive's content.xml into running text. Import opens the archive and
// hands MetadataReader a ContentHandler together with the ReadableText it writes to. The handler
// looks up what an element means by its name and asks the text for spaces, breaks and chapter
// marks. Its depth counters, kept in step by start and end events, decide which characters count
// and how strong a break is.
const char* const OdtImporter::kNotOdt =
    wxTRANSLATE("it is damaged (it is no OpenDocument text: its content.xml is missing)");

namespace {

// Tested before the name table, so an element of this namespace is skipped whatever its name; a
// "title" elsewhere is Other.
const char kSvgNs[] = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";

enum class Kind { Other, Paragraph, Heading, Space, LineBreak, ListItem, Cell, Row, Table, Skip, Frame };

Kind KindOf(const char* name, const char* ns)
{
    static const std::unordered_map<std::string_view, Kind> kinds = {
        {"p", Kind::Paragraph},
        {"h", Kind::Heading},
        {"s", Kind::Space},
        {"tab", Kind::Space},
        {"line-break", Kind::LineBreak},
        {"list-item", Kind::ListItem},
        {"list-header", Kind::ListItem},
        {"table-cell", Kind::Cell},
        {"covered-table-cell", Kind::Cell},
        {"table-row", Kind::Row},
        {"table", Kind::Table},
        // Notes (citation and body), comments, the deleted text of tracked changes,
        // generated indexes, declarations and forms.
        {"note", Kind::Skip},
        {"annotation", Kind::Skip},
        {"tracked-changes", Kind::Skip},
        {"table-of-content", Kind::Skip},
        {"illustration-index", Kind::Skip},
        {"table-index", Kind::Skip},
        {"object-index", Kind::Skip},
        {"user-index", Kind::Skip},
        {"alphabetical-index", Kind::Skip},
        {"bibliography", Kind::Skip},
        {"sequence-decls", Kind::Skip},
        {"variable-decls", Kind::Skip},
        {"user-field-decls", Kind::Skip},
        {"forms", Kind::Skip},
        {"frame", Kind::Frame},
    };
    // The title and description of a picture (svg:title, svg:desc).
    if (ns && std::strcmp(ns, kSvgNs) == 0)
        return Kind::Skip;
    // Names are looked up without their namespace; one that is not listed, such as "span", adds no
    // break and its text flows on.
    const auto k = kinds.find(std::string_view(name));
    return k == kinds.end() ? Kind::Other : k->second;
}

class ContentHandler : public XmlSaxHandler {
public:
    explicit ContentHandler(ReadableText& text) : m_text(text) { }

    void StartElement(const char* name, const char* ns, const XmlAttributes& a) override
    {
        // Depth inside a skipped element, itself included: note, note-body and p count 1, 2, 3,
        // and their ends count back to 0. The other counters stay untouched meanwhile.
        if (m_skip) {
            ++m_skip;
            return;
        }
        if (!m_body) {
            if (std::strcmp(name, "body") == 0)
                m_body = true;
            return;
        }
        switch (KindOf(name, ns)) {
        case Kind::Skip: m_skip = 1; break;
        case Kind::Paragraph:
            // A count, not a flag: a paragraph in a text box inside another paragraph ends without
            // silencing the rest of the outer one.
            ++m_para;
            // A requested break waits for the next word and weaker ones merge into it, so a list
            // item and its first paragraph together give one line end, not two.
            if (m_list || m_cell)
                m_text.LineBreak();
            else
                m_text.ParagraphBreak();
            break;
        case Kind::Heading: {
            ++m_para;
            // Text that is no number gives 0 and, like 11, becomes level 1; ReadableText::Finish
            // ignores marks whose level is not positive.
            const int level = std::atoi(a.Value("outline-level").c_str());
            m_text.MarkChapter(level > 0 && level <= 10 ? level : 1);
            break;
        }
        case Kind::Space: m_text.Space(); break;
        case Kind::LineBreak: m_text.LineBreak(); break;
        case Kind::ListItem:
            ++m_list;
            m_text.LineBreak();
            break;
        case Kind::Cell:
            ++m_cell;
            m_text.LineBreak();
            break;
        case Kind::Row: m_text.LineBreak(); break;
        case Kind::Table: m_text.ParagraphBreak(); break;
        case Kind::Frame: m_text.Space(); break;
        default: break;
        }
    }

    void EndElement(const char* name, const char* ns) override
    {
        // The skipped element's own end returns here too, so a footnote in mid-sentence leaves no
        // break.
        if (m_skip) {
            --m_skip;
            return;
        }
        if (!m_body)
            return;
        if (std::strcmp(name, "body") == 0) {
            m_body = false;
            return;
        }
        switch (KindOf(name, ns)) {
        case Kind::Paragraph:
            --m_para;
            if (m_list || m_cell)
                m_text.LineBreak();
            else
                m_text.ParagraphBreak();
            break;
        case Kind::Heading:
            --m_para;
            // This break closes the mark set at the heading's start, which makes the heading's
            // line the chapter title.
            m_text.ParagraphBreak();
            break;
        case Kind::ListItem:
            --m_list;
            m_text.LineBreak();
            break;
        case Kind::Cell:
            --m_cell;
            m_text.LineBreak();
            break;
        case Kind::Table: m_text.ParagraphBreak(); break;
        case Kind::Frame: m_text.Space(); break;
        default: break;
        }
    }

    void Characters(const char* bytes, size_t size) override
    {
        // Text stands only in paragraphs and headings; anything else is layout.
        if (!m_skip && m_para > 0)
            m_text.Append(bytes, size);
    }

private:
    ReadableText& m_text;
    bool m_body = false;
    int m_skip = 0, m_para = 0, m_list = 0, m_cell = 0;
};

} // namespace

bool OdtImporter::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                         ImportFailure* failure) const
{
    ZipArchive zip(bytes, size, limits.maxUnpackedBytes);
    if (!zip.IsOpen(failure))
        return false;
    ReadableText text(limits.maxTextBytes);
    // The handler keeps a reference, so the text is declared first and outlives it.
    ContentHandler content(text);
    return MetadataReader::ImportParts(zip, "content.xml", content, text, "meta.xml", kNotOdt, out, failure);
}
