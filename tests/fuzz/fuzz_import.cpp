// libFuzzer target of one importer, built once per format (NARRIX_IMPORT_FORMAT names
// it: fuzz_import_epub, fuzz_import_pdf, ...): the input goes through ImportContract,
// and a broken contract aborts with what broke it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/ImportContract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string broken = ImportContract::Check(NARRIX_IMPORT_FORMAT, data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "import contract (%s): %s\n", NARRIX_IMPORT_FORMAT, broken.c_str());
        std::abort();
    }
    return 0;
}
