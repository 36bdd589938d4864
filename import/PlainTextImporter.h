// PlainTextImporter: a text file in any encoding (see TextEncoding), its line ends made
// "\n" and its control characters left out; a file that holds NUL bytes where no text
// has them is no text.
#ifndef NARRIX_IMPORT_PLAINTEXTIMPORTER_H
#define NARRIX_IMPORT_PLAINTEXTIMPORTER_H

#include "import/Importer.h"

class PlainTextImporter : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    // The bytes of a text file as UTF-8 (mark, guess, conversion); false for bytes that
    // are no text. Markdown files are read the same way.
    static bool Decode(const char* bytes, size_t size, std::string* storage, const char** text, size_t* textSize,
                       ImportFailure* failure);

    static const char* const kNotText;
    static const char* const kTooLarge;
};

#endif
