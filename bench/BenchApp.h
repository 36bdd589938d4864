// Helpers shared by the benchmarks that run the real application in their own process
// (bench_speak, bench_open): starting NarrixApp as the program starts it (main window
// built and shown) on the display, pumping its event loop, the long texts they use,
// and medians and percentiles of the figures. Header only: bench/ builds one
// executable per .cpp file.
#ifndef NARRIX_BENCH_BENCHAPP_H
#define NARRIX_BENCH_BENCHAPP_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/utils.h>

#include "app/NarrixApp.h"
#include "app/NarrixFrame.h"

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

// Starts the application object as the program does; the main window, or null.
inline NarrixFrame* StartNarrix(const char* name)
{
    wxApp::SetInstance(new NarrixApp);
    static char arg0[64];
    std::snprintf(arg0, sizeof arg0, "%s", name);
    static char* args[] = {arg0, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, args))
        return nullptr;
    // Errors logged by the program go to stderr, not to a modal box.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit())
        return nullptr;
    return wxGetApp().GetMainFrame();
}

inline void StopNarrix()
{
    wxTheApp->OnExit();
    wxEntryCleanup();
}

// Processes pending events until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, long timeoutMs = 60000, long sleepMicros = 500)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        wxTheApp->Yield(true);
        wxMicroSleep(sleepMicros);
    }
    return true;
}

inline void Pump(long ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return Clock::now() >= end; }, ms + 1000);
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
