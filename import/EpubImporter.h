// EpubImporter: an EPUB 2 or 3 book. META-INF/container.xml names the package (OPF),
// whose spine gives the chapter files in reading order; each is read as XHTML (see
// HtmlTextExtractor). The table of contents (EPUB 3's navigation document, else EPUB
// 2's NCX) gives the chapters and their titles, each title standing as its chapter's
// first line; without one, each spine file is a chapter. The package's title and
// first creator are the book's title and author. A book whose content files are
// encrypted (META-INF/encryption.xml) is protected and gives no text.
#ifndef NARRIX_IMPORT_EPUBIMPORTER_H
#define NARRIX_IMPORT_EPUBIMPORTER_H

#include <string>

#include "import/Importer.h"

class EpubImporter : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    // A reference in a package (percent-encoded, relative to `base`, a folder inside the
    // archive ending in '/' or empty) as a name inside the archive, without its fragment;
    // the fragment (decoded) in `*fragment`.
    static std::string ResolvePath(const std::string& base, const std::string& href, std::string* fragment = nullptr);

    static const char* const kNotEpub;
    static const char* const kProtected;
    static const char* const kNoText;
};

#endif
