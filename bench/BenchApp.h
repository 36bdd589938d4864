// Helpers shared by the benchmarks that run the real application in their own process
// (bench_speak, bench_open): the long texts they use and medians and percentiles of
// the figures. Starting the application and pumping its event loop come from the test
// support library (tests/support), which every benchmark links. Header only: bench/
// builds one executable per .cpp file.
#ifndef NARRIX_BENCH_BENCHAPP_H
#define NARRIX_BENCH_BENCHAPP_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/string.h>

#include "app/NarrixApp.h"
#include "app/NarrixFrame.h"
#include "tests/support/EventPump.h"
#include "tests/support/NarrixStart.h"

namespace bench {

typedef std::chrono::steady_clock Clock;

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

inline double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// A text of exactly `chars` ASCII characters: sentences in paragraphs of about 600
// characters, each paragraph ended by a line feed, as a long document has them.
inline wxString LongText(size_t chars)
{
    static const char* const sentences[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "A reader listens while the words are shown one after another. ",
        "Long documents are read aloud from the first line to the last. ",
        "Every paragraph ends with a line feed, as typed in an editor. ",
    };
    std::string text;
    text.reserve(chars + 128);
    size_t paragraph = 0, i = 0;
    while (text.size() < chars) {
        const char* s = sentences[i++ % 4];
        text += s;
        paragraph += std::char_traits<char>::length(s);
        if (paragraph > 600) {
            text.back() = '\n';
            paragraph = 0;
        }
    }
    text.resize(chars);
    return wxString::FromAscii(text.c_str(), text.size());
}

} // namespace bench

#endif
