// Importer: the one small interface behind which each file format's reader sits
// (plain text, Markdown, HTML, EPUB, FB2, ODT, DOCX, PDF): the bytes of a file in, the
// text a person would read aloud out, with the book's outline. Importers never touch a
// window; DocumentImporter picks one for a file and is what every caller uses. The
// records an import works with live here too.
#ifndef NARRIX_IMPORT_IMPORTER_H
#define NARRIX_IMPORT_IMPORTER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/BookOutline.h"

// The text of a file as the editor is to hold it.
struct ImportedDocument {
    // UTF-8 with "\n" line ends; no control characters but tab and line feed. Paragraphs
    // are separated by an empty line, list items and table cells stand on lines of their
    // own.
    std::string text;
    BookOutline outline;
};

// Why an import failed.
enum class ImportError {
    None,
    Unreadable,        // the file cannot be opened or read (systemError says why)
    TooLarge,          // the file, or the text it holds, is past the limits below
    UnknownFormat,     // not a text, book or document of a known format
    Damaged,           // the file claims a format but its contents are broken
    ArchiveTooLarge,   // an archive would unpack to more than the limit (a zip bomb)
    Protected,         // an e-book whose content is encrypted (DRM)
    PasswordProtected, // a document that needs a password
    NoText             // a readable file without any text (a scanned PDF)
};

struct ImportFailure {
    ImportError error = ImportError::None;
    // An English phrase saying why, to follow "The file "NAME" cannot be opened: ".
    // Always a string literal, marked for translation where it is written.
    const char* reason = "";
    // Unreadable: the system's error number, or kNotRegularFile.
    int systemError = 0;

    static constexpr int kNotRegularFile = -1;

    bool Set(ImportError e, const char* why)
    {
        error = e;
        reason = why;
        return false;
    }
};

// Bounds that keep a hostile file from taking the machine's memory or time.
struct ImportLimits {
    static constexpr uint64_t kGiB = uint64_t(1) << 30;
    // The largest file read at all.
    uint64_t maxFileBytes = kGiB;
    // The most text one file may give.
    size_t maxTextBytes = kGiB;
    // The most bytes read out of an archive (EPUB, ODT, DOCX), all its parts together.
    uint64_t maxUnpackedBytes = 2 * kGiB;
};

class Importer {
public:
    virtual ~Importer() = default;
    // Reads `size` bytes of a file of this format. True with `out` filled; false with
    // `failure` saying why (and `out` left to be thrown away).
    virtual bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                        ImportFailure* failure) const = 0;
};

#endif
