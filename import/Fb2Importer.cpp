// Fb2Importer: the FictionBook elements and what each does to the text; see
// Fb2Importer.h.
#include "import/Fb2Importer.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include <wx/translation.h>

#include "import/EpubImporter.h"
#include "import/PlainTextImporter.h"
#include "import/ReadableText.h"
#include "import/XmlSaxReader.h"

const char* const Fb2Importer::kNotFb2 = wxTRANSLATE("it is damaged (it is no FictionBook: its XML cannot be read)");

namespace {

// The element's name alone picks the kind; Other adds no break and hides nothing, so inline markup
// such as emphasis runs on inside its paragraph.
enum class Kind { Other, Section, Title, Paragraph, Line, Stanza, Block, EmptyLine, Skip, Word, Cell, Row };

Kind KindOf(const char* name)
{
    static const std::unordered_map<std::string_view, Kind> kinds = {
        {"section", Kind::Section},   {"title", Kind::Title},         {"p", Kind::Paragraph},
        {"v", Kind::Line},            {"stanza", Kind::Stanza},       {"poem", Kind::Block},
        {"subtitle", Kind::Block},    {"text-author", Kind::Block},   {"epigraph", Kind::Block},
        {"cite", Kind::Block},        {"annotation", Kind::Block},    {"table", Kind::Block},
        {"empty-line", Kind::EmptyLine}, {"binary", Kind::Skip},      {"stylesheet", Kind::Skip},
        {"image", Kind::Word},        {"td", Kind::Cell},             {"th", Kind::Cell},
        {"tr", Kind::Row},            {"date", Kind::Block},
    };
    // The match is exact and case-sensitive, and a name that is absent from the table falls back
    // to Other.
    const auto k = kinds.find(std::string_view(name));
    return k == kinds.end() ? Kind::Other : k->second;
}

// Turns the parser's events into readable text, with counters of open elements as its only picture
// of where it stands. Each event is tested against skipping first, then the description, then the
// body, and StartElement and EndElement must keep that same order so that every counter falls as
// often as it rose. Body text goes straight to m_text, while title and author gather in private
// strings until Finish is called after the parse.
class Fb2Handler : public XmlSaxHandler {
public:
    explicit Fb2Handler(ReadableText& text) : m_text(text) { }

    std::string title, author;
    bool sawRoot = false;

    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        if (!sawRoot)
            sawRoot = std::strcmp(name, "FictionBook") == 0;
        // Counts nesting inside a left-out element: a note link holding one child takes m_skip
        // from 1 to 2, and the two end tags bring it back to 0. The left-out element's own end tag
        // is used up that way and makes no break.
        if (m_skip) {
            ++m_skip;
            return;
        }
        if (m_description) {
            ++m_description;
            Describe(name, true);
            return;
        }
        if (std::strcmp(name, "description") == 0) {
            m_description = 1;
            return;
        }
        if (std::strcmp(name, "body") == 0) {
            // The bodies of notes and comments are not read aloud with the book.
            const std::string which = a.Value("name");
            // A body without a name counts as the main one; any other name hides the whole body.
            if (!which.empty() && which != "main") {
                m_skip = 1;
                return;
            }
            ++m_body;
            m_text.ParagraphBreak();
            return;
        }
        if (!m_body)
            return;
        const Kind kind = KindOf(name);
        if (kind == Kind::Skip || (std::strcmp(name, "a") == 0 && a.Value("type") == "note")) {
            m_skip = 1;
            return;
        }
        // A section whose first child is its title is a chapter.
        if (m_sectionStart) {
            // Any element that gets this far uses up the flag, so a title after a paragraph marks
            // nothing. The depth was raised by the section's own start: a title in an outermost
            // section is level 1, one in a section inside it level 2. A title directly under the
            // body follows no section start and marks no chapter.
            m_sectionStart = false;
            if (kind == Kind::Title)
                m_text.MarkChapter(m_depth);
        }
        if (kind == Kind::Section) {
            ++m_depth;
            m_sectionStart = true;
        } else if (kind == Kind::Title) {
            ++m_title;
        }
        Break(kind);
    }

    void EndElement(const char* name, const char*) override
    {
        if (m_skip) {
            --m_skip;
            return;
        }
        if (m_description) {
            --m_description;
            Describe(name, false);
            return;
        }
        if (std::strcmp(name, "body") == 0) {
            if (m_body)
                --m_body;
            return;
        }
        if (!m_body)
            return;
        const Kind kind = KindOf(name);
        if (kind == Kind::Section) {
            --m_depth;
            // A section without child elements would otherwise leave the flag set, and a title
            // following it would pass for a chapter's.
            m_sectionStart = false;
        } else if (kind == Kind::Title) {
            --m_title;
        }
        Break(kind);
    }

    void Characters(const char* bytes, size_t size) override
    {
        if (m_skip)
            return;
        // Inside the description m_body is still 0, so text there is dropped unless Describe has
        // chosen a string for it. The length is tested before appending: at 4000 bytes a piece of
        // 500 still goes in whole, and later ones are ignored.
        if (m_capture) {
            if (m_capture->size() < 4096)
                m_capture->append(bytes, size);
            return;
        }
        if (m_body)
            m_text.Append(bytes, size);
    }

    void Finish()
    {
        title = ReadableText::OneLine(m_bookTitle);
        author = ReadableText::OneLine(m_authorName);
    }

private:
    // What an element's start and end put between its text and the text around it.
    void Break(Kind kind)
    {
        switch (kind) {
        case Kind::Paragraph:
            // The paragraphs of a title are its lines.
            if (m_title)
                m_text.LineBreak();
            else
                m_text.ParagraphBreak();
            break;
        case Kind::Line:
        case Kind::Cell:
        case Kind::Row: m_text.LineBreak(); break;
        case Kind::Section:
        case Kind::Title:
        case Kind::Stanza:
        case Kind::Block:
        case Kind::EmptyLine: m_text.ParagraphBreak(); break;
        case Kind::Word: m_text.Space(); break;
        default: break;
        }
    }

    // The description: title-info's book-title and its first author's names.
    void Describe(const char* name, bool start)
    {
        // Author elements also occur elsewhere in a description, so names count only between the
        // start and end of title-info.
        if (std::strcmp(name, "title-info") == 0) {
            m_titleInfo = start;
        } else if (!m_titleInfo) {
            return;
        } else if (std::strcmp(name, "book-title") == 0) {
            // The end tag passes start as false and so stops the capture; a second book-title
            // finds the string filled and is ignored.
            m_capture = start && m_bookTitle.empty() ? &m_bookTitle : nullptr;
        } else if (std::strcmp(name, "author") == 0) {
            // An author without any name text does not set m_authorDone, so the next author gets
            // its turn.
            m_inAuthor = start && !m_authorDone;
            if (!start && !m_authorName.empty())
                m_authorDone = true;
        } else if (m_inAuthor && (std::strcmp(name, "first-name") == 0 || std::strcmp(name, "middle-name") == 0 ||
                                  std::strcmp(name, "last-name") == 0 || std::strcmp(name, "nickname") == 0)) {
            if (start) {
                // Name parts join in document order: "Ann", "B." and "Lee" become "Ann B. Lee".
                if (!m_authorName.empty())
                    m_authorName += ' ';
                m_capture = &m_authorName;
            } else {
                m_capture = nullptr;
            }
        }
    }

    ReadableText& m_text;
    // m_skip and m_description include the element that began them; the others count open bodies,
    // sections and titles.
    int m_skip = 0, m_description = 0, m_body = 0, m_depth = 0, m_title = 0;
    bool m_sectionStart = false, m_titleInfo = false, m_inAuthor = false, m_authorDone = false;
    std::string* m_capture = nullptr;
    std::string m_bookTitle, m_authorName;
};

} // namespace

bool Fb2Importer::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                         ImportFailure* failure) const
{
    ReadableText text(limits.maxTextBytes);
    text.Reserve(size);
    Fb2Handler handler(text);
    // Other well-formed XML parses too, so sawRoot is what tells a FictionBook from it. `out` is
    // written only once all three checks have passed.
    if (!XmlSaxReader::Parse(bytes, size, handler, XmlSaxReader::Syntax::Xml) || !handler.sawRoot)
        return failure->Set(ImportError::Damaged, kNotFb2);
    if (text.Overflowed())
        return failure->Set(ImportError::TooLarge, PlainTextImporter::kTooLarge);
    if (text.Empty())
        return failure->Set(ImportError::NoText, EpubImporter::kNoText);
    handler.Finish();
    out->outline.title = handler.title;
    out->outline.author = handler.author;
    text.Finish(&out->text, &out->outline.chapters);
    return true;
}
