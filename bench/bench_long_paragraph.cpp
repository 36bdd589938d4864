// Benchmark of a document that is one long paragraph (NarrixApp started in this process
// as the program starts it; needs the display of tests/with-services.sh). GTK's text view
// shapes a paragraph as a whole with Pango, so a paragraph of hundreds of thousands of
// characters costs seconds each time it is laid out; the window must lay it out once.
// Timed: frame->OpenDocument(path) until the editor takes keys — a key typed with the
// real keyboard right after the open has arrived in the text. Baseline, in the same
// rounds: the same number of characters in paragraphs of about 600 characters.
// NARRIX_BENCH_PARAGRAPH=300000 sets the length (default 100,000).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchApp.h"
#include "document/NarrixDocument.h"

using namespace bench;

namespace {

const int kRounds = 3;

bool WriteDocument(const wxString& path, const wxString& text)
{
    NarrixDocument document;
    return document.SaveDocument(MACOSXSPMANAGER, wxEmptyString, "", 0, 11468800, 65536, text, true, false, path);
}

} // namespace

int main()
{
    const char* length = std::getenv("NARRIX_BENCH_PARAGRAPH");
    const long chars = length ? std::atol(length) : 100000;
    NarrixFrame* frame = StartForKeys("bench_long_paragraph");
    if (!frame)
        return 1;

    char folder[] = "/tmp/bench_long_paragraph.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_long_paragraph: mkdtemp");
        return 1;
    }
    const wxString paragraphs = LongText(size_t(chars));
    wxString one = paragraphs;
    one.Replace("\n", " ");
    const wxString onePath = wxString(folder) + "/one.t2s", manyPath = wxString(folder) + "/many.t2s";
    if (!WriteDocument(onePath, one) || !WriteDocument(manyPath, paragraphs)) {
        std::fprintf(stderr, "bench_long_paragraph: could not write the documents\n");
        return 1;
    }

    std::vector<double> oneMs, manyMs;
    for (int round = 0; round < kRounds; ++round) {
        manyMs.push_back(
            TimeUntilKeysArrive(frame, [&] { frame->OpenDocument(manyPath); }, chars, "bench_long_paragraph"));
        oneMs.push_back(TimeUntilKeysArrive(frame, [&] { frame->OpenDocument(onePath); }, chars, "bench_long_paragraph"));
    }
    const double a = Median(oneMs), b = Median(manyMs);
    std::printf("Opening %ld characters until the editor takes keys, median of %d:\n", chars, kRounds);
    std::printf("  one paragraph %9.1f ms   paragraphs of ~600 characters %9.1f ms   ratio %.2fx\n", a, b, a / b);

    wxRemoveFile(onePath);
    wxRemoveFile(manyPath);
    rmdir(folder);
    CloseNarrix(frame);
    return 0;
}
