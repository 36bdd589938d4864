// ZipArchive: reading the parts of a ZIP archive held in memory (an EPUB, ODT or DOCX
// file) through libzip, with a budget: all parts read together may not unpack to more
// than a limit, checked against the sizes the archive declares before a part is
// opened and against the bytes that really come out while it is read. A zip bomb ends
// with a failure, not with the machine's memory; a part whose data do not match its
// checksum is damaged.
#ifndef NARRIX_IMPORT_ZIPARCHIVE_H
#define NARRIX_IMPORT_ZIPARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "import/Importer.h"
#include "import/XmlSaxReader.h"

struct zip;

class ZipArchive {
public:
    // `unpackLimit` bounds the bytes of all parts read.
    ZipArchive(const char* bytes, size_t size, uint64_t unpackLimit);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Whether the bytes are a ZIP archive libzip can read; `failure` says why not.
    bool IsOpen(ImportFailure* failure) const;

    // Whether a part of that name exists (names as stored, case-sensitive).
    bool Has(const std::string& name) const;
    // The size a part declares (unpacked), 0 when it is not there; a hint, not a promise.
    uint64_t SizeOf(const std::string& name) const;
    // The names of all parts.
    std::vector<std::string> Names() const;

    // The whole part. False (with `failure`) when it is missing, damaged, protected or
    // past the budget; `missing` is set when it is not there at all.
    bool Read(const std::string& name, std::string* out, ImportFailure* failure, bool* missing = nullptr);
    // The part in pieces as it is unpacked; `sink` returns false to stop early (which is
    // no failure).
    bool Stream(const std::string& name, const std::function<bool(const char*, size_t)>& sink,
                ImportFailure* failure, bool* missing = nullptr);

    // The part read as XML into `handler` while it is unpacked.
    bool ParseXml(const std::string& name, XmlSaxHandler& handler, ImportFailure* failure, bool* missing = nullptr);

    // Reasons given for archives.
    static const char* const kDamaged;
    static const char* const kTooLarge;
    static const char* const kPassword;

private:
    zip* m_zip = nullptr;
    int m_openError = 0;
    uint64_t m_limit;
    uint64_t m_unpacked = 0;
};

#endif
