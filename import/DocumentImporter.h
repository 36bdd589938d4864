// DocumentImporter: the one way into Narrix for a file that is not a Narrix document —
// the window's Open, files dropped on it, the command line, the desktop's hand-over
// and narrix-export all come here. It reads the file (within ImportLimits), tells its
// format from its first bytes and its name, and hands it to that format's Importer.
//
// Formats, by their marks first (a PDF's "%PDF-", a ZIP archive's mimetype entry), then
// by extension (.txt .text .md .markdown .html .htm .xhtml .epub .fb2 .odt .docx .pdf),
// then by a look at the start (XML, HTML); anything else is tried as plain text, which
// refuses bytes that are no text.
#ifndef NARRIX_IMPORT_DOCUMENTIMPORTER_H
#define NARRIX_IMPORT_DOCUMENTIMPORTER_H

#include <string>
#include <vector>

#include "import/Importer.h"

class DocumentImporter {
public:
    enum class Format { Unknown, NarrixDocument, PlainText, Markdown, Html, Xhtml, Epub, Fb2, Odt, Docx, Pdf };

    // The extensions of the files people open to hear them, lower case without the dot,
    // in the order the Open dialog lists them.
    static const std::vector<std::string>& Extensions();

    // The format of a file named `path` that begins with these bytes (all of them, or at
    // least the first 4 KiB).
    static Format FormatOf(const std::string& path, const char* bytes, size_t size);

    // Whether the file at `path` is to be opened as a Narrix document rather than
    // imported: its extension is ".t2s", or it has none of the extensions above and
    // begins like a document. Reads at most the first bytes.
    static bool IsNarrixDocument(const std::string& path);

    // Reads and imports the file at `path` (a file system path, UTF-8 on this system).
    static bool ImportFile(const std::string& path, ImportedDocument* out, ImportFailure* failure,
                           const ImportLimits& limits = ImportLimits());

    // Imports bytes already read; `path` tells the format with them.
    static bool ImportBytes(const std::string& path, const char* bytes, size_t size, ImportedDocument* out,
                            ImportFailure* failure, const ImportLimits& limits = ImportLimits());

    // The importer of a format (null for Unknown and NarrixDocument).
    static const Importer* ImporterFor(Format format);

    static const char* const kFileTooLarge;
    static const char* const kOldOffice;
};

#endif
