// Helpers shared by the benchmarks that run the real application in their own process
// (bench_speak, bench_open, bench_open_text, bench_long_paragraph): the long texts they
// use, medians and percentiles of the figures, and the timing of an open until the
// editor takes keys. Starting the application and pumping its event loop come from the test
// support library (tests/support), which every benchmark links. Header only: bench/
// builds one executable per .cpp file.
#ifndef NARRIX_BENCH_BENCHAPP_H
#define NARRIX_BENCH_BENCHAPP_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/uiaction.h>

#include "app/NarrixApp.h"
#include "app/NarrixFrame.h"
#include "editor/NarrixRichEdit.h"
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

// LongText's paragraphs, each without the line feed and the spaces that end it.
inline std::vector<std::string> LongParagraphs(size_t chars)
{
    const std::string text = LongText(chars).utf8_string();
    std::vector<std::string> paragraphs;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string p = text.substr(start, end - start);
        while (!p.empty() && p.back() == ' ')
            p.pop_back();
        if (!p.empty())
            paragraphs.push_back(p);
        start = end + 1;
    }
    return paragraphs;
}

// Stops the window's speech, lets the selections queued before the stop arrive, and
// puts the insertion point back at the start.
inline void StopSpeaking(NarrixFrame* frame, NarrixRichEdit* editor)
{
    frame->ProcessCommand(ID_STOP_SPEAK);
    Pump(30, 500); // selections queued before the stop
    editor->SetInsertionPoint(0);
}

// Starts the application for TimeUntilKeysArrive: the window, settled, with the pointer
// on its editor (without a window manager the keys go where it is). Null, with a
// message naming `what`, when it does not start (no display).
inline NarrixFrame* StartForKeys(const char* what)
{
    NarrixFrame* frame = StartNarrix(what);
    if (!frame) {
        std::fprintf(stderr, "%s: the application did not start (no display?)\n", what);
        return nullptr;
    }
    Pump(500);
    const wxRect editorRect = frame->Getm_pRichEdit()->GetScreenRect();
    wxUIActionSimulator().MouseMove(editorRect.GetPosition() + wxPoint(40, 40));
    return frame;
}

// Empties the window of StartForKeys, so that it asks nothing, closes it and ends the
// application.
inline void CloseNarrix(NarrixFrame* frame)
{
    frame->Getm_pRichEdit()->SetValue(wxEmptyString);
    frame->Setm_filename(wxEmptyString);
    frame->Destroy();
    Pump(100);
    StopNarrix();
}

// Empties the window, runs `open`, then types one key with the real keyboard; the
// milliseconds until the key is in the text (the editor then holds `chars` + 1
// characters), or -1 after five minutes. The pointer must be on the editor.
inline double TimeUntilKeysArrive(NarrixFrame* frame, const std::function<void()>& open, long chars, const char* what)
{
    NarrixRichEdit* editor = frame->Getm_pRichEdit();
    frame->Setm_filename(wxEmptyString);
    editor->SetValue(wxEmptyString);
    Pump(200);
    const Clock::time_point t0 = Clock::now();
    open();
    editor->SetFocus();
    wxUIActionSimulator().Char('x');
    if (!PumpUntil([&] { return editor->GetLastPosition() == chars + 1; }, 300000, 200)) {
        std::fprintf(stderr, "%s: the key did not arrive (%ld characters, not %ld)\n", what, editor->GetLastPosition(),
                     chars + 1);
        return -1;
    }
    return Ms(Clock::now() - t0);
}

} // namespace bench

#endif
