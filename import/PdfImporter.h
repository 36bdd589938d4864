// PdfImporter: the text of a PDF through poppler's C++ library, page by page in
// reading order (poppler's text layout). The words are gathered into lines and the
// lines into paragraphs by their places on the page (a wider gap, a change of size, an
// indented line, a short line that ends a sentence, a new column); a word hyphenated
// at a line's end is joined, a page break is a paragraph break, and page numbers and
// running heads or feet (the same line at the top or bottom of many pages) are left
// out. The pages are read on up to four threads, each with a document of its own.
// A PDF that needs a password says so; one without any text (a scan) says that.
#ifndef NARRIX_IMPORT_PDFIMPORTER_H
#define NARRIX_IMPORT_PDFIMPORTER_H

#include <string>
#include <vector>

#include "import/Importer.h"

class PdfImporter : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    // One line of a page as the layout found it, in the page's points (y downwards).
    struct Line {
        std::string text;
        double left = 0, right = 0, top = 0, bottom = 0;
    };
    using Page = std::vector<Line>;

    // The readable text of pages of lines (the second half of Import, apart so that it
    // can be tried on made-up pages): paragraphs, hyphens, furniture.
    static void Assemble(const std::vector<Page>& pages, class ReadableText& text);

    static const char* const kNotPdf;
    static const char* const kPassword;
    static const char* const kNoText;
};

#endif
