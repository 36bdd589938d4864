// Running the application's event loop from a test or a benchmark: for a while, or
// until a condition holds. Tests wait for conditions; a fixed Pump is only for letting
// the toolkit settle before an action, or for a bounded look at something that must
// not happen.
#ifndef NARRIX_TESTS_SUPPORT_EVENTPUMP_H
#define NARRIX_TESTS_SUPPORT_EVENTPUMP_H

#include <functional>

// Processes pending events for `ms` milliseconds (at least once), sleeping
// `sleepMicros` between rounds.
void Pump(long ms = 50, long sleepMicros = 2000);

// Processes pending events until `done` holds or `timeoutMs` passes; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, long timeoutMs = 20000, long sleepMicros = 2000);

#endif
