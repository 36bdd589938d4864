// An audio output that plays nothing, faster than real time.
#include "tests/support/FastOutput.h"

#include <wx/utils.h>

bool FastOutput::Open(int sampleRate)
{
    m_rate = sampleRate;
    return true;
}

bool FastOutput::Write(const int16_t*, size_t count)
{
    wxMicroSleep(count * 1000000ull / m_rate / m_speedup);
    return true;
}

uint64_t FastOutput::LatencyMicros()
{
    return 0;
}

void FastOutput::Drain()
{
}

void FastOutput::Flush()
{
}
