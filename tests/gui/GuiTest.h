// Helpers shared by the GUI tests: the running application's main window, pumping
// the event loop for a while or until a condition holds.
#ifndef NARRIX_TESTS_GUI_GUITEST_H
#define NARRIX_TESTS_GUI_GUITEST_H

#include <functional>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "app/NarrixApp.h"
#include "app/NarrixFrame.h"

inline NarrixFrame* TheFrame()
{
    return wxGetApp().GetMainFrame();
}

// Processes pending events for `ms` milliseconds.
inline void Pump(long ms = 50)
{
    wxStopWatch sw;
    do {
        wxYield();
        wxMilliSleep(5);
    } while (sw.Time() < ms);
}

// Processes pending events until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, long timeoutMs = 20000)
{
    wxStopWatch sw;
    while (!done()) {
        if (sw.Time() > timeoutMs)
            return false;
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

#endif
