// Running the application's event loop for a while or until a condition holds.
#include "tests/support/EventPump.h"

#include <chrono>

#include <wx/app.h>
#include <wx/utils.h>

namespace {

// A steady clock keeps a change of the system time from cutting a wait short or stretching it.
typedef std::chrono::steady_clock Clock;

} // namespace

void Pump(long ms, long sleepMicros)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    do {
        wxTheApp->Yield(true);
        wxMicroSleep(sleepMicros);
    } while (Clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, long timeoutMs, long sleepMicros)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of zero.
    while (!done()) {
        if (Clock::now() > end)
            return false;
        wxTheApp->Yield(true);
        wxMicroSleep(sleepMicros);
    }
    return true;
}
