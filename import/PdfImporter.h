// PdfImporter: the text of a PDF through poppler's C++ library, page by page in
// reading order (poppler's text layout, as pdftotext reads: blocks and columns one
// after the other, a word hyphenated at a line's end joined). The lines are joined into
// paragraphs: a paragraph ends at a short line (a heading, a paragraph's last line), at
// the end of a block or column and at a page break. Entries of a table of contents stand
// on lines of their own without their dot leaders; page numbers and running heads or
// feet (the same line at the top or bottom of many pages) are left out. The pages are
// read on up to four threads, each with a document of its own. A PDF that needs a
// password says so; one without any text (a scan) says that.
#ifndef NARRIX_IMPORT_PDFIMPORTER_H
#define NARRIX_IMPORT_PDFIMPORTER_H

#include <string>
#include <vector>

#include "import/Importer.h"

class PdfImporter : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    // The lines of a page in reading order, UTF-8; an empty line between blocks.
    using Page = std::vector<std::string>;

    // The readable text of pages of lines (the second half of Import, apart so that it
    // can be tried on made-up pages): paragraphs, hyphens, contents, furniture.
    static void Assemble(const std::vector<Page>& pages, class ReadableText& text);

    static const char* const kNotPdf;
    static const char* const kPassword;
    static const char* const kNoText;
};

#endif
