// DocumentImporter: reading a file, telling its format, picking its importer; see
// DocumentImporter.h.
#include "import/DocumentImporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wx/translation.h>

#include "import/DocxImporter.h"
#include "import/EpubImporter.h"
#include "import/Fb2Importer.h"
#include "import/HtmlImporter.h"
#include "import/MarkdownImporter.h"
#include "import/OdtImporter.h"
#include "import/PdfImporter.h"
#include "import/PlainTextImporter.h"

// Turns a path, or bytes already in memory, into an imported document by way of one of the
// importers. ImportFile reads the whole file and passes the bytes to ImportBytes, which asks
// FormatOf for the format and ImporterFor for the object that does the work. FormatOf weighs marks
// in the bytes against the file's extension, and the order of its tests settles conflicts between
// them. IsNarrixDocument applies the same tests to the beginning of a file. Results and failures
// go back through the caller's pointers.
const char* const DocumentImporter::kFileTooLarge = wxTRANSLATE("it is larger than Narrix can read (1 GiB)");
const char* const DocumentImporter::kOldOffice =
    wxTRANSLATE("it is an encrypted or old-style Office document, which Narrix cannot read");

namespace {

// How much of a file's start tells its format.
const size_t kSniff = 4096;

// Changes ASCII letters alone, whatever the locale, so the bytes of other UTF-8 characters pass
// through as they are.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A dot before the last slash belongs to a folder: "/a.b/readme" has no extension, while
// "/a/Book.TXT" gives "txt".
std::string ExtensionOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return Lower(path.substr(dot + 1));
}

bool Contains(const char* bytes, size_t size, const char* what)
{
    const size_t n = std::strlen(what);
    if (size < n)
        return false;
    return std::search(bytes, bytes + size, what, what + n) != bytes + size;
}

// The comparison is exact, so `ext` must already be in lower case, as ExtensionOf returns it. A
// new format in this table needs a case in ImporterFor as well.
DocumentImporter::Format ByExtension(const std::string& ext)
{
    using F = DocumentImporter::Format;
    static const struct {
        const char* ext;
        F format;
    } table[] = {
        {"txt", F::PlainText}, {"text", F::PlainText}, {"md", F::Markdown}, {"markdown", F::Markdown},
        {"html", F::Html},     {"htm", F::Html},       {"xhtml", F::Xhtml}, {"epub", F::Epub},
        {"fb2", F::Fb2},       {"odt", F::Odt},        {"docx", F::Docx},   {"pdf", F::Pdf},
        {"t2s", F::NarrixDocument},
    };
    for (const auto& t : table)
        if (ext == t.ext)
            return t.format;
    return F::Unknown;
}

const char kZipMagic[] = "PK\x03\x04";
const char kCfbMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

} // namespace

const std::vector<std::string>& DocumentImporter::Extensions()
{
    static const std::vector<std::string> extensions = {"txt",   "text", "md",  "markdown", "html", "htm",
                                                        "xhtml", "epub", "fb2", "odt",      "docx", "pdf"};
    return extensions;
}

DocumentImporter::Format DocumentImporter::FormatOf(const std::string& path, const char* bytes, size_t size)
{
    const std::string ext = ExtensionOf(path);
    const Format named = ByExtension(ext);
    // The ".t2s" name is believed before any mark in the bytes, so such a file gets no importer
    // even if its content looks like another format.
    if (named == Format::NarrixDocument)
        return named;
    const size_t head = std::min(size, kSniff);
    // Marks that say what a file is whatever its name.
    if (Contains(bytes, std::min<size_t>(head, 1024), "%PDF-"))
        return Format::Pdf;
    // A ZIP entry's header takes 30 bytes before its name. The 8 letters of "mimetype" therefore
    // end at 30 + 8 = 38, where the stored content begins if the header has no extra field.
    if (head >= 4 && std::memcmp(bytes, kZipMagic, 4) == 0) {
        // The first entry of an EPUB or OpenDocument file: "mimetype", stored.
        if (head >= 38 && std::memcmp(bytes + 30, "mimetype", 8) == 0) {
            if (Contains(bytes + 38, head - 38, "application/epub+zip"))
                return Format::Epub;
            if (Contains(bytes + 38, std::min<size_t>(head - 38, 80), "application/vnd.oasis.opendocument.text"))
                return Format::Odt;
        }
        // Without a known mimetype entry the extension decides, then a "word/" path within the
        // sniffed bytes. Another archive is Unknown even when it is named ".txt", so its packed
        // bytes are not tried as text.
        if (named == Format::Epub || named == Format::Odt || named == Format::Docx)
            return named;
        if (Contains(bytes, head, "word/"))
            return Format::Docx;
        return Format::Unknown;
    }
    // Tested before the extension, so that an encrypted file named ".docx", which has this
    // container around it and not a ZIP, does not reach DocxImporter.
    if (head >= 8 && std::memcmp(bytes, kCfbMagic, 8) == 0)
        return Format::Unknown;
    if (named != Format::Unknown)
        return named;
    // No known name: a look at the start.
    size_t at = 0;
    if (head >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
        at = 3;
    while (at < head && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r'))
        ++at;
    const std::string start = Lower(std::string(bytes + at, head - at));
    if (start.compare(0, 5, "<?xml") == 0) {
        if (start.find("<fictionbook") != std::string::npos)
            return Format::Fb2;
        if (start.find("<narrixdoc") != std::string::npos)
            return Format::NarrixDocument;
        if (start.find("<html") != std::string::npos)
            return Format::Xhtml;
        return Format::PlainText;
    }
    if (start.compare(0, 14, "<!doctype html") == 0 || start.compare(0, 5, "<html") == 0)
        return Format::Html;
    return Format::PlainText;
}

bool DocumentImporter::IsNarrixDocument(const std::string& path)
{
    const std::string ext = ExtensionOf(path);
    if (ext == "t2s")
        return true;
    if (ByExtension(ext) != Format::Unknown)
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    char head[kSniff];
    ssize_t n = -1;
    // `n` stays -1 for anything but a regular file, and the answer is then false. One read is
    // enough, since FormatOf looks no further than kSniff bytes.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            n = read(fd, head, sizeof head);
        while (n < 0 && errno == EINTR);
    }
    close(fd);
    return n > 0 && FormatOf(path, head, static_cast<size_t>(n)) == Format::NarrixDocument;
}

// The importers are function statics, built on the first call and shared by later ones. Callers
// must not delete the pointer, and an importer must keep no state from one import to the next.
const Importer* DocumentImporter::ImporterFor(Format format)
{
    static const PlainTextImporter plain;
    static const MarkdownImporter markdown;
    static const HtmlImporter html(false), xhtml(true);
    static const EpubImporter epub;
    static const Fb2Importer fb2;
    static const OdtImporter odt;
    static const DocxImporter docx;
    static const PdfImporter pdf;
    switch (format) {
    case Format::PlainText: return &plain;
    case Format::Markdown: return &markdown;
    case Format::Html: return &html;
    case Format::Xhtml: return &xhtml;
    case Format::Epub: return &epub;
    case Format::Fb2: return &fb2;
    case Format::Odt: return &odt;
    case Format::Docx: return &docx;
    case Format::Pdf: return &pdf;
    default: return nullptr;
    }
}

bool DocumentImporter::ImportBytes(const std::string& path, const char* bytes, size_t size, ImportedDocument* out,
                                   ImportFailure* failure, const ImportLimits& limits)
{
    *out = ImportedDocument();
    *failure = ImportFailure();
    if (size > limits.maxFileBytes)
        return failure->Set(ImportError::TooLarge, kFileTooLarge);
    const Importer* importer = ImporterFor(FormatOf(path, bytes, size));
    if (!importer) {
        // Unknown does not say why, so the container mark is looked at again to choose the reason
        // given to the user.
        const bool office = size >= 8 && std::memcmp(bytes, kCfbMagic, 8) == 0;
        return failure->Set(ImportError::UnknownFormat, office ? kOldOffice : PlainTextImporter::kNotText);
    }
    // An importer may have filled part of `out` before it failed; emptying it means the caller
    // gets a whole document or an empty one.
    if (!importer->Import(bytes, size, limits, out, failure)) {
        *out = ImportedDocument();
        return false;
    }
    return true;
}

bool DocumentImporter::ImportFile(const std::string& path, ImportedDocument* out, ImportFailure* failure,
                                  const ImportLimits& limits)
{
    *out = ImportedDocument();
    *failure = ImportFailure();
    // Not blocking on a FIFO; the flag does nothing to a regular file's reads.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failure->systemError = errno;
        return failure->Set(ImportError::Unreadable, "");
    }
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = ImportFailure::kNotRegularFile;
    if (error) {
        close(fd);
        failure->systemError = error;
        return failure->Set(ImportError::Unreadable, "");
    }
    // Refused before the buffer is allocated. ImportBytes repeats the test on the bytes really
    // read.
    if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes) {
        close(fd);
        return failure->Set(ImportError::TooLarge, kFileTooLarge);
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        // The end of the file shows as a read of 0 bytes, so the buffer needs room even when the
        // expected size has been reached: 100 bytes grow to 65636 for that last read. Growth stops
        // one byte over the limit, which is enough for ImportBytes to find the file too large.
        if (done == bytes.size()) {
            // A file that grew since: up to the limit.
            if (bytes.size() >= limits.maxFileBytes + 1)
                break;
            bytes.resize(std::min<uint64_t>(limits.maxFileBytes + 1, bytes.size() + 65536));
        }
        const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Copied before close, which may change errno.
            failure->systemError = errno;
            close(fd);
            return failure->Set(ImportError::Unreadable, "");
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(done);
    return ImportBytes(path, bytes.data(), bytes.size(), out, failure, limits);
}
