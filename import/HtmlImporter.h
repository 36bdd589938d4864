// HtmlImporter: a web page (HTML, read by libxml2's HTML parser) or an XHTML file (read
// as XML) as its readable text (see HtmlTextExtractor): the title first, headings
// marking chapters. An HTML page's encoding is its byte order mark, else its meta
// charset (or XML declaration), else UTF-8 when the bytes are UTF-8, else a guess.
#ifndef NARRIX_IMPORT_HTMLIMPORTER_H
#define NARRIX_IMPORT_HTMLIMPORTER_H

#include <string>

#include "import/Importer.h"

class HtmlImporter : public Importer {
public:
    explicit HtmlImporter(bool xhtml) : m_xhtml(xhtml) { }

    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    // The encoding a page declares in its first bytes (<meta charset>, <meta
    // http-equiv="Content-Type" content="...; charset=...">, <?xml encoding?>), as
    // TextEncoding::Canonical names it; empty when it declares none.
    static std::string DeclaredEncoding(const char* bytes, size_t size);

private:
    bool m_xhtml;
};

#endif
