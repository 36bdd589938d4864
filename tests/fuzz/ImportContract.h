// ImportContract: imports one arbitrary input with one importer and checks what the
// window and the export rely on. Shared by the importers' libFuzzer targets
// (fuzz_import_FORMAT) and by the core test that replays their seeds, so that the
// sanitizer runs of the test suite cover the same paths.
//
// An input of an archive format (epub, odt, docx) that begins with 'P' is a list of
// parts (fixtures::PartsSeed), put into a ZIP archive before the import, so that the
// fuzzer reaches the parts' XML (a mutated archive only fails its checksums); one that
// begins with 'R' is the archive's bytes after that letter; anything else is the file.
//
// The contract, on success: the text is valid UTF-8, holds no control character but
// tab and line feed, neither begins nor ends with white space, has no more than one
// empty line in a row and no line ending in a space; the chapters lie inside it in
// increasing order, each at a line's start, each with a one-line title; title and
// author are one line each; the text stays within the limits. On failure: the output
// is empty and the reason is a phrase.
#ifndef NARRIX_TESTS_FUZZ_IMPORTCONTRACT_H
#define NARRIX_TESTS_FUZZ_IMPORTCONTRACT_H

#include <cstddef>
#include <cstdint>
#include <string>

class ImportContract {
public:
    // Imports `data` as `format` ("plain_text", "markdown", "html", "epub", "fb2", "odt",
    // "docx", "pdf"); empty when the contract holds, else what broke it.
    static std::string Check(const std::string& format, const uint8_t* data, size_t size);
};

#endif
