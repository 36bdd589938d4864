// Benchmark of the importers, without a window:
//  - a PDF of 300 pages (drawn by the tests' fixtures with cairo: paragraphs, hyphens,
//    running heads, page numbers) imported with DocumentImporter, beside `pdftotext`
//    (poppler-utils) writing the same file's text, in the same rounds;
//  - 10 MB of text as EPUB, DOCX, ODT, HTML and FB2 imported, beside the same text as
//    a UTF-8 .txt file imported the same way (each file gives exactly the same text).
// Medians of several rounds, the two sides taking turns; ratios against the baselines.
#include <sys/wait.h>
#include <unistd.h>

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchApp.h"
#include "import/DocumentImporter.h"
#include "tests/fixtures/ImportFixtures.h"

using namespace bench;

namespace {

const int kPdfPages = 300;
const size_t kTextChars = 10000000;
const int kRounds = 5;

// Runs a program with its arguments; true when it exits with 0.
bool Run(const std::vector<std::string>& argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double ImportMs(const std::string& path, size_t* textSize)
{
    ImportedDocument doc;
    ImportFailure failure;
    const Clock::time_point t0 = Clock::now();
    const bool ok = DocumentImporter::ImportFile(path, &doc, &failure);
    const double ms = Ms(Clock::now() - t0);
    if (!ok)
        std::fprintf(stderr, "bench_import: %s: %s\n", path.c_str(), failure.reason);
    *textSize = doc.text.size();
    return ms;
}

} // namespace

int main()
{
    wxInitializer wx;
    if (!wx.IsOk())
        return 2;
    char tmpl[] = "/tmp/bench_import.XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    const std::string folder = tmpl;

    // The PDF and its baseline.
    const std::string pdf = folder + "/book.pdf";
    fixtures::WriteFiles(folder, {{"book.pdf", fixtures::BookPdfBytes(kPdfPages)}});
    std::vector<double> importMs, pdftotextMs;
    size_t pdfText = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto baseline = [&] {
            const Clock::time_point t0 = Clock::now();
            if (!Run({"pdftotext", "-enc", "UTF-8", pdf, folder + "/book.txt"}))
                std::fprintf(stderr, "bench_import: pdftotext failed (poppler-utils installed?)\n");
            pdftotextMs.push_back(Ms(Clock::now() - t0));
        };
        auto ours = [&] { importMs.push_back(ImportMs(pdf, &pdfText)); };
        if (round % 2) {
            baseline();
            ours();
        } else {
            ours();
            baseline();
        }
    }
    const double pdfMs = Median(importMs), baseMs = Median(pdftotextMs);
    std::printf("PDF of %d pages, %zu bytes of text, median of %d:\n", kPdfPages, pdfText, kRounds);
    std::printf("  import %8.1f ms   pdftotext %8.1f ms   ratio %.2fx (at most 1.2x)\n", pdfMs, baseMs, pdfMs / baseMs);

    // The formats and their baseline, a UTF-8 .txt of the same text.
    const auto files = fixtures::SameTextInEachFormat(LongParagraphs(kTextChars));
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& f : files)
        named.push_back({"book." + f.first, f.second});
    fixtures::WriteFiles(folder, named);
    std::vector<double> txtMs;
    size_t txtSize = 0;
    for (int round = 0; round < kRounds; ++round)
        txtMs.push_back(ImportMs(folder + "/book.txt", &txtSize));
    std::printf("%zu bytes of text (%zu paragraphs), median of %d; the baseline is the same text as a UTF-8 .txt:\n",
                txtSize, LongParagraphs(kTextChars).size(), kRounds);
    const double txt = Median(txtMs);
    std::printf("  %-5s %8.1f ms\n", "txt", txt);
    for (const auto& f : files) {
        if (f.first == "txt")
            continue;
        std::vector<double> ms, base;
        size_t size = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Each side after the other in turn: an import right after a large one pays
            // for memory the other gave back.
            if (round % 2) {
                base.push_back(ImportMs(folder + "/book.txt", &txtSize));
                ms.push_back(ImportMs(folder + "/book." + f.first, &size));
            } else {
                ms.push_back(ImportMs(folder + "/book." + f.first, &size));
                base.push_back(ImportMs(folder + "/book.txt", &txtSize));
            }
        }
        if (size != txtSize)
            std::printf("  %s gives %zu bytes of text, not %zu\n", f.first.c_str(), size, txtSize);
        std::printf("  %-5s %8.1f ms   txt %8.1f ms   ratio %.2fx   (file %.1f MB)\n", f.first.c_str(), Median(ms),
                    Median(base), Median(ms) / Median(base), f.second.size() / 1e6);
    }
    Run({"rm", "-rf", folder});
    return 0;
}
