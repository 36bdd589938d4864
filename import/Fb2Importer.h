// Fb2Importer: a FictionBook 2 book (XML): the main body's sections with their titles,
// paragraphs, poems and tables; the notes' bodies, the binary pictures and the
// description are left out, references to notes too. Sections with a title mark
// chapters by their depth; the description's book title and first author are the
// book's.
#ifndef NARRIX_IMPORT_FB2IMPORTER_H
#define NARRIX_IMPORT_FB2IMPORTER_H

#include "import/Importer.h"

class Fb2Importer : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    static const char* const kNotFb2;
};

#endif
