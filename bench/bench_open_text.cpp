// Benchmark of opening imported files in the running window (NarrixApp started in this
// process as the program starts it; needs the display of tests/with-services.sh). Timed:
// frame->OpenOrImport(path) until the editor takes keys — a key typed with the real
// keyboard right after the open has arrived in the text. The text: 10,000,000 characters
// in paragraphs of about 600, apart by an empty line.
//  - a UTF-8 .txt file beside a Narrix document (.t2s) of the same text, in the same
//    rounds (the import path against the document path: at most 1.1x);
//  - the same text as EPUB, DOCX, ODT, HTML and FB2 beside the .txt, in the same rounds
//    (at most 2x).
// Medians; the two sides take turns in every round.
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchApp.h"
#include "document/NarrixDocument.h"
#include "import/DocumentImporter.h"
#include "tests/fixtures/ImportFixtures.h"

using namespace bench;

namespace {

const size_t kChars = 10000000;
const int kRounds = 3;
const int kFormatRounds = 2;

} // namespace

int main()
{
    NarrixFrame* frame = StartForKeys("bench_open_text");
    if (!frame)
        return 1;

    char tmpl[] = "/tmp/bench_open_text.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("bench_open_text: mkdtemp");
        return 1;
    }
    const std::string folder = tmpl;

    // The same text in each format.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& f : fixtures::SameTextInEachFormat(LongParagraphs(kChars)))
        files.push_back({"book." + f.first, f.second});
    fixtures::WriteFiles(folder, files);
    ImportedDocument imported;
    ImportFailure failure;
    if (!DocumentImporter::ImportFile(folder + "/book.txt", &imported, &failure)) {
        std::fprintf(stderr, "bench_open_text: %s\n", failure.reason);
        return 1;
    }
    const wxString text = wxString::FromUTF8(imported.text.data(), imported.text.size());
    const long chars = static_cast<long>(text.length());
    const wxString documentPath = wxString::FromUTF8(folder + "/book.t2s");
    if (!NarrixDocument().SaveDocument(MACOSXSPMANAGER, wxEmptyString, "", 0, 11468800, 65536, text, true, false,
                                       documentPath)) {
        std::fprintf(stderr, "bench_open_text: could not write the document\n");
        return 1;
    }
    const wxString txtPath = wxString::FromUTF8(folder + "/book.txt");

    auto open = [&](const wxString& path) {
        return TimeUntilKeysArrive(frame, [&] { frame->OpenOrImport(path); }, chars, "bench_open_text");
    };
    std::vector<double> txtMs, t2sMs;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2) {
            t2sMs.push_back(open(documentPath));
            txtMs.push_back(open(txtPath));
        } else {
            txtMs.push_back(open(txtPath));
            t2sMs.push_back(open(documentPath));
        }
    }
    std::printf("Opening %ld characters until the editor takes keys, median of %d:\n", chars, kRounds);
    std::printf("  .txt %9.1f ms   .t2s %9.1f ms   ratio %.2fx (at most 1.1x)\n", Median(txtMs), Median(t2sMs),
                Median(txtMs) / Median(t2sMs));

    std::printf("The same text imported from other formats, beside the .txt, median of %d:\n", kFormatRounds);
    for (const char* format : {"epub", "docx", "odt", "html", "fb2"}) {
        const wxString path = wxString::FromUTF8(folder + "/book." + format);
        std::vector<double> ms, base;
        for (int round = 0; round < kFormatRounds; ++round) {
            ms.push_back(open(path));
            base.push_back(open(txtPath));
        }
        std::printf("  %-5s %9.1f ms   .txt %9.1f ms   ratio %.2fx (at most 2x)\n", format, Median(ms), Median(base),
                    Median(ms) / Median(base));
    }

    for (const auto& f : files)
        unlink((folder + "/" + f.first).c_str());
    unlink(documentPath.utf8_string().c_str());
    rmdir(folder.c_str());
    CloseNarrix(frame);
    return 0;
}
