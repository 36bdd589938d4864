// Benchmark of the recovery copy while a very long text is typed in (NarrixApp started
// in this process as the program starts it; needs the display of
// tests/with-services.sh). The window has its copy written a moment after each change,
// on a thread of its own: typing must not stutter for it, however long the text.
// Timed, for 35 million characters (NARRIX_BENCH_RECOVERY_CHARS sets another length):
// a character typed every 40 ms for 12 s at the end of the text — how long each edit
// takes in the window (the text view, the undo history, the copy of the text kept for
// the recovery copy), the longest time the event loop did not run (a timer every 5 ms
// notes it), how many copies were written and how long after the last key the copy on
// disk holds it. Baseline, in the same run: the same typing with no recovery copy. For
// scale: what taking the text out of the text view once costs the window's thread
// (the copy taken there instead of from the kept copy of the text).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "bench/BenchApp.h"
#include "document/RecoveryCopy.h"
#include "editor/NarrixRichEdit.h"

using namespace bench;

namespace {

const int kTypedMs = 12000;
const int kKeyEveryMs = 40;

struct Typing {
    std::vector<double> editMs; // each edit, in the window
    double longestGapMs = 0;    // the event loop not running
    unsigned copies = 0;
    double copiedAfterMs = -1; // from the last key to its copy on disk
};

// The event loop's longest pause while it lives.
class GapWatch : public wxTimer {
public:
    GapWatch() { Start(5); }
    void Notify() override
    {
        const Clock::time_point now = Clock::now();
        if (m_seen)
            longest = std::max(longest, Ms(now - m_last));
        m_seen = true;
        m_last = now;
    }
    double longest = 0;

private:
    bool m_seen = false;
    Clock::time_point m_last;
};

Typing TypeFor(NarrixFrame* frame, RecoveryCopy* copy)
{
    NarrixRichEdit* editor = frame->Getm_pRichEdit();
    frame->SetRecoveryCopy(copy);
    Typing t;
    const unsigned copiesBefore = copy ? copy->Written() : 0;
    editor->SetInsertionPointEnd();
    Pump(300);
    GapWatch gaps;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastKey = start;
    while (Ms(Clock::now() - start) < kTypedMs) {
        const Clock::time_point t0 = Clock::now();
        editor->WriteText("x");
        lastKey = Clock::now();
        t.editMs.push_back(Ms(lastKey - t0));
        Pump(kKeyEveryMs, 500);
    }
    // The copy due after the last key is still asked for while the loop is watched; the
    // moment the last copy was written is noted.
    unsigned written = copy ? copy->Written() : 0;
    Clock::time_point lastCopy = lastKey;
    while (Ms(Clock::now() - std::max(lastKey, lastCopy)) < RecoveryCopy::kDelay.count() + 1000) {
        Pump(5, 500);
        if (copy && copy->Written() != written) {
            written = copy->Written();
            lastCopy = Clock::now();
        }
    }
    gaps.Stop();
    t.longestGapMs = gaps.longest;
    if (copy) {
        t.copies = copy->Written() - copiesBefore;
        t.copiedAfterMs = Ms(lastCopy - lastKey);
        RecoveryStore::Contents read;
        if (!RecoveryStore::Read(copy->Store().CopyPath(), &read) || read.text.size() != editor->GetChunkedText().Bytes())
            std::fprintf(stderr, "bench_recovery: the copy does not hold the last key\n");
    }
    return t;
}

void Print(const char* what, const Typing& t)
{
    std::printf("  %-22s edit median %6.2f ms  p99 %6.2f ms  max %7.2f ms   longest loop pause %7.1f ms", what,
                Median(t.editMs), Percentile(t.editMs, 0.99), Max(t.editMs), t.longestGapMs);
    if (t.copiedAfterMs >= 0)
        std::printf("   %u copies, the last %.0f ms after the last key", t.copies, t.copiedAfterMs);
    std::printf("\n");
}

} // namespace

int main()
{
    const char* length = std::getenv("NARRIX_BENCH_RECOVERY_CHARS");
    const long chars = length ? std::atol(length) : 35000000;
    NarrixFrame* frame = StartNarrix("bench_recovery");
    if (!frame) {
        std::fprintf(stderr, "bench_recovery: the application did not start (no display?)\n");
        return 1;
    }
    RecoveryCopy* copy = wxGetApp().GetRecoveryCopy();
    if (!copy) {
        std::fprintf(stderr, "bench_recovery: the window keeps no recovery copy\n");
        return 1;
    }
    NarrixRichEdit* editor = frame->Getm_pRichEdit();
    const Clock::time_point t0 = Clock::now();
    editor->SetValue(LongText(size_t(chars)));
    Pump(500);
    std::printf("A text of %ld characters (%.1f s to put into the window)\n", chars, Ms(Clock::now() - t0) / 1000);

    const Clock::time_point t1 = Clock::now();
    const std::string whole = editor->GetUtf8Range(0, -1);
    const double takeOut = Ms(Clock::now() - t1);
    std::printf("  taking the text out of the text view on the window's thread: %.0f ms (%zu bytes)\n", takeOut,
                whole.size());

    const Typing without = TypeFor(frame, nullptr);
    const Typing with = TypeFor(frame, copy);
    std::printf("Typing a character every %d ms for %d s at its end:\n", kKeyEveryMs, kTypedMs / 1000);
    Print("no recovery copy", without);
    Print("with the recovery copy", with);
    std::printf("  ratio with/without: edit median %.2fx, longest loop pause %.2fx (a stutter is a pause > 100 ms)\n",
                Median(with.editMs) / std::max(1e-6, Median(without.editMs)),
                with.longestGapMs / std::max(1e-6, without.longestGapMs));

    frame->SetRecoveryCopy(copy);
    editor->SetValue(wxEmptyString);
    copy->Clean();
    copy->Flush();
    frame->Destroy();
    Pump(100);
    StopNarrix();
    return 0;
}
