// The sound server's playing position as a probed output saw it.
#include "OutputProbe.h"

#include <algorithm>

// Estimates the sample being heard by carrying the latest latency reading forward in time, all
// under one lock.
void OutputProbe::Restart(int sampleRate)
{
    std::lock_guard<std::mutex> hold(lock);
    rate = sampleRate;
    written = 0;
    gotFirst = false;
    readAt = Clock::now();
    readWritten = 0;
    readMicros = 0;
    flushed = false;
}

double OutputProbe::HeardAt(Clock::time_point t)
{
    std::lock_guard<std::mutex> hold(lock);
    // With 10000 samples written, 100000 microseconds of latency and a rate of 22050, this gives
    // 7795, and 8897.5 after 0.05 seconds.
    const double heard =
        readWritten - readMicros * 1e-6 * rate + std::chrono::duration<double>(t - readAt).count() * rate;
    return std::min<double>(heard, static_cast<double>(written));
}

int64_t OutputProbe::Written()
{
    std::lock_guard<std::mutex> hold(lock);
    return written;
}
