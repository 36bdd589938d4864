// DocxImporter: a Word document (the main part named by _rels/.rels, normally
// word/document.xml): paragraphs in order, list items and table cells on lines of their
// own, the text of runs only. Deleted text of tracked changes (and text moved away),
// field instructions and the fallback copies of text boxes are left out; footnotes,
// endnotes, comments, headers and footers live in parts that are not read. Headings are
// told by their style (word/styles.xml: "heading N" or an outline level, also through
// the styles a style is based on) and mark chapters; docProps/core.xml gives the title
// and author.
#ifndef NARRIX_IMPORT_DOCXIMPORTER_H
#define NARRIX_IMPORT_DOCXIMPORTER_H

#include "import/Importer.h"

class DocxImporter : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    static const char* const kNotDocx;
};

#endif
