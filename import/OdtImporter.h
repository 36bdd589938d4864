// OdtImporter: an OpenDocument text (content.xml in its archive): paragraphs and
// headings in order, list items and table cells on lines of their own. Footnotes and
// endnotes, comments, the record of tracked changes (deleted text), tables of contents
// and the descriptions of pictures are left out. Headings mark chapters by their
// outline level; meta.xml's title and creator are the book's.
#ifndef NARRIX_IMPORT_ODTIMPORTER_H
#define NARRIX_IMPORT_ODTIMPORTER_H

#include "import/Importer.h"

class OdtImporter : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    static const char* const kNotOdt;
};

#endif
