// HtmlTextExtractor: which element does what to the readable text; see
// HtmlTextExtractor.h.
#include "import/HtmlTextExtractor.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// Inline is the fallback for unlisted names: their tags leave no trace and their text flows on.
enum class Kind { Inline, Skip, Paragraph, Line, Break, Heading, Pre, Head, Title, Meta, Word };

Kind KindOf(const char* name)
{
    static const std::unordered_map<std::string_view, Kind> kinds = {
        {"script", Kind::Skip},      {"style", Kind::Skip},       {"template", Kind::Skip},
        {"noscript", Kind::Skip},    {"nav", Kind::Skip},         {"svg", Kind::Skip},
        {"math", Kind::Skip},        {"iframe", Kind::Skip},      {"object", Kind::Skip},
        {"embed", Kind::Skip},       {"canvas", Kind::Skip},      {"select", Kind::Skip},
        {"textarea", Kind::Skip},    {"audio", Kind::Skip},       {"video", Kind::Skip},
        {"map", Kind::Skip},         {"datalist", Kind::Skip},    {"rt", Kind::Skip},
        {"rp", Kind::Skip},          {"p", Kind::Paragraph},      {"div", Kind::Paragraph},
        {"blockquote", Kind::Paragraph}, {"section", Kind::Paragraph}, {"article", Kind::Paragraph},
        {"header", Kind::Paragraph}, {"footer", Kind::Paragraph}, {"main", Kind::Paragraph},
        {"aside", Kind::Paragraph},  {"figure", Kind::Paragraph}, {"figcaption", Kind::Paragraph},
        {"address", Kind::Paragraph}, {"hr", Kind::Paragraph},    {"table", Kind::Paragraph},
        {"form", Kind::Paragraph},   {"fieldset", Kind::Paragraph}, {"legend", Kind::Paragraph},
        {"details", Kind::Paragraph}, {"summary", Kind::Paragraph}, {"dl", Kind::Paragraph},
        {"center", Kind::Paragraph}, {"caption", Kind::Paragraph}, {"ul", Kind::Paragraph},
        {"ol", Kind::Paragraph},     {"body", Kind::Paragraph},   {"li", Kind::Line},
        {"dt", Kind::Line},          {"dd", Kind::Line},          {"tr", Kind::Line},
        {"td", Kind::Line},          {"th", Kind::Line},          {"option", Kind::Line},
        {"br", Kind::Break},         {"h1", Kind::Heading},       {"h2", Kind::Heading},
        {"h3", Kind::Heading},       {"h4", Kind::Heading},       {"h5", Kind::Heading},
        {"h6", Kind::Heading},       {"pre", Kind::Pre},          {"listing", Kind::Pre},
        {"xmp", Kind::Pre},          {"head", Kind::Head},        {"title", Kind::Title},
        {"meta", Kind::Meta},        {"img", Kind::Word},         {"input", Kind::Word},
    };
    const auto k = kinds.find(std::string_view(name));
    return k == kinds.end() ? Kind::Inline : k->second;
}

// EPUB's marks for notes and the references to them (epub:type), and what is hidden.
bool LeftOut(const char* name, const XmlAttributes& attributes)
{
    std::string value;
    // The attribute's presence is enough, whatever its value, whereas aria-hidden must say "true".
    if (attributes.Get("hidden", &value))
        return true;
    if (attributes.Get("aria-hidden", &value) && value == "true")
        return true;
    if ((std::strcmp(name, "a") == 0 || std::strcmp(name, "aside") == 0 || std::strcmp(name, "section") == 0) &&
        attributes.Get("type", &value)) {
        // The attribute may hold several words, so this looks for a part of it; "backmatter
        // footnotes" matches through "footnote".
        return value.find("noteref") != std::string::npos || value.find("footnote") != std::string::npos ||
            value.find("endnote") != std::string::npos || value.find("rearnote") != std::string::npos;
    }
    return false;
}

} // namespace

HtmlTextExtractor::HtmlTextExtractor(ReadableText& text, const Options& options) : m_text(text), m_options(options)
{
}

// Must be called before the parse, as StartElement looks the ids up while it reads. One id can
// carry several chapters, which are marked in the order they were added.
void HtmlTextExtractor::MarkAtId(const std::string& id, int level, const std::string& title)
{
    m_anchors[id].push_back(Anchor{level, title});
}

void HtmlTextExtractor::StartElement(const char* name, const char*, const XmlAttributes& attributes)
{
    if (m_skip) {
        ++m_skip;
        return;
    }
    const Kind kind = KindOf(name);
    if (m_head) {
        ++m_head;
        // Only the first title is collected; m_titleDone, set when it ends, shuts out later ones.
        if (kind == Kind::Title && !m_titleDone) {
            m_inTitle = true;
            m_titleText.clear();
        } else if (kind == Kind::Meta && m_author.empty() && attributes.Value("name") == "author") {
            m_author = ReadableText::OneLine(attributes.Value("content"));
        }
        return;
    }
    if (kind == Kind::Head) {
        m_head = 1;
        return;
    }
    if (kind == Kind::Skip || LeftOut(name, attributes)) {
        m_skip = 1;
        return;
    }
    // This stands after the tests for skipped and head elements, so an id there marks nothing. The
    // marks come before the element's own break and text, and erasing the entry means an id
    // repeated in the page marks its chapters once.
    if (!m_anchors.empty()) {
        std::string id;
        if (attributes.Get("id", &id)) {
            const auto anchors = m_anchors.find(id);
            if (anchors != m_anchors.end()) {
                for (const Anchor& a : anchors->second)
                    m_text.MarkChapter(a.level, a.title, true);
                m_anchors.erase(anchors);
            }
        }
    }
    switch (kind) {
    case Kind::Paragraph: m_text.ParagraphBreak(); break;
    case Kind::Line: m_text.LineBreak(); break;
    case Kind::Break: m_text.LineBreak(); break;
    case Kind::Word: m_text.Space(); break;
    case Kind::Pre:
        m_text.ParagraphBreak();
        ++m_pre;
        break;
    case Kind::Heading:
        // Only h1 to h6 are of this kind, so the second character is a digit: "h2" gives level 2.
        if (m_options.headingChapters)
            m_text.MarkChapter(name[1] - '0');
        else
            m_text.ParagraphBreak();
        break;
    case Kind::Title:
        // A <title> outside the head (HTML puts it there anyway; XHTML may not).
        if (!m_titleDone) {
            m_inTitle = true;
            m_titleText.clear();
            // Skipping makes tags inside the title harmless, yet its text is still gathered
            // because Characters tests m_inTitle before m_skip. EndElement calls EndTitle when the
            // count returns to 0.
            m_skip = 1;
        }
        break;
    default: break;
    }
}

void HtmlTextExtractor::EndElement(const char* name, const char*)
{
    if (m_skip) {
        --m_skip;
        if (m_skip == 0 && m_inTitle)
            EndTitle();
        return;
    }
    if (m_head) {
        if (m_inTitle && KindOf(name) == Kind::Title)
            EndTitle();
        --m_head;
        return;
    }
    // A br is absent here because its start has already made the line break; handling the end too
    // would ask for a second one.
    switch (KindOf(name)) {
    case Kind::Paragraph:
    case Kind::Heading: m_text.ParagraphBreak(); break;
    case Kind::Line: m_text.LineBreak(); break;
    case Kind::Word: m_text.Space(); break;
    case Kind::Pre:
        if (m_pre)
            --m_pre;
        m_text.ParagraphBreak();
        break;
    default: break;
    }
}

// Runs once the title's text is complete. Even an empty title sets m_titleDone, so no later one
// replaces it. Level 0 places the title above h1, which is level 1.
void HtmlTextExtractor::EndTitle()
{
    m_inTitle = false;
    m_titleDone = true;
    m_title = ReadableText::OneLine(m_titleText);
    // The title stands first, unless the page begins by saying it (a heading).
    if (m_options.titleLine && !m_title.empty())
        m_text.MarkChapter(0, m_title, true);
}

void HtmlTextExtractor::Characters(const char* text, size_t size)
{
    // Both limits together bound the string: at 4095 bytes one more piece of at most 4096 is
    // taken, so it never passes 8191.
    if (m_inTitle) {
        if (m_titleText.size() < 4096)
            m_titleText.append(text, std::min<size_t>(size, 4096));
        return;
    }
    if (m_skip || m_head)
        return;
    // The count covers nested pre elements, so text stays preformatted until the outermost one
    // ends.
    if (m_pre)
        m_text.AppendPreformatted(text, size);
    else
        m_text.Append(text, size);
}
