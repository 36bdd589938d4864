// HtmlTextExtractor: the readable text of an HTML or XHTML document, from the
// elements and text a XmlSaxReader hands over. Headings, paragraphs and other blocks
// stand apart, list items, table cells and line breaks on lines of their own, with the
// title first; script, style, template, noscript, navigation, the head (but its title)
// and what is hidden are left out. Used by HtmlImporter for web pages and by
// EpubImporter for a book's chapters.
#ifndef NARRIX_IMPORT_HTMLTEXTEXTRACTOR_H
#define NARRIX_IMPORT_HTMLTEXTEXTRACTOR_H

#include <map>
#include <string>
#include <vector>

#include "import/ReadableText.h"
#include "import/XmlSaxReader.h"

class HtmlTextExtractor : public XmlSaxHandler {
public:
    struct Options {
        // The <title> as the text's first line.
        bool titleLine = true;
        // Headings (h1 to h6) mark chapters of their level.
        bool headingChapters = true;
    };

    HtmlTextExtractor(ReadableText& text, const Options& options);

    // A chapter that begins at the element with this id (a book's table of contents
    // pointing into the middle of a file).
    void MarkAtId(const std::string& id, int level, const std::string& title);

    // From the head: the <title> and <meta name="author">, as one line each.
    const std::string& Title() const { return m_title; }
    const std::string& Author() const { return m_author; }

    void StartElement(const char* name, const char* ns, const XmlAttributes& attributes) override;
    void EndElement(const char* name, const char* ns) override;
    void Characters(const char* text, size_t size) override;

private:
    struct Anchor {
        int level;
        std::string title;
    };

    void EndTitle();

    ReadableText& m_text;
    Options m_options;
    int m_skip = 0;      // depth inside an element whose content is left out
    int m_pre = 0;       // depth inside <pre>
    int m_head = 0;      // depth inside <head>
    bool m_inTitle = false;
    bool m_titleDone = false;
    std::string m_title, m_author, m_titleText;
    std::map<std::string, std::vector<Anchor>> m_anchors;
};

#endif
