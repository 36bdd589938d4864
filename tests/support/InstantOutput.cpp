// An audio output that takes every sample at once and plays nothing.
#include "tests/support/InstantOutput.h"

bool InstantOutput::Open(int)
{
    return true;
}

bool InstantOutput::Write(const int16_t*, size_t)
{
    return true;
}

uint64_t InstantOutput::LatencyMicros()
{
    return 0;
}

void InstantOutput::Drain()
{
}

void InstantOutput::Flush()
{
}
