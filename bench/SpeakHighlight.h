// SpeakHighlight: bench_speak's measure of word highlighting against the audio — each
// word's selection in the editor against the moment its first sample is heard at a
// real-time output, and the baseline, a bare CallAfter(SetSelection) from another thread.
#ifndef NARRIX_BENCH_SPEAKHIGHLIGHT_H
#define NARRIX_BENCH_SPEAKHIGHLIGHT_H

#include <cstddef>
#include <vector>

class NarrixFrame;
class NarrixRichEdit;

namespace bench {

// Milliseconds, one a word: selection shown - first sample heard, word routine called -
// heard (the service's part), selection shown - routine called (the GUI's part).
struct LagFigures {
    std::vector<double> selection, routine, queued;
    size_t words = 0;
};

// Speaks the editor's text with the real-time output until it is done or `maxWords`
// words have been reported, and compares each word's selection with its audio.
LagFigures MeasureHighlight(NarrixFrame* frame, NarrixRichEdit* editor, size_t maxWords);
// The toolkit's floor for the same path, `count` times.
std::vector<double> MeasureCallAfterFloor(NarrixRichEdit* editor, int count);
void PrintHighlight(const char* label, const LagFigures& lag, const std::vector<double>& floor);

} // namespace bench

#endif
