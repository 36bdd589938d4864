// Fixed <-> spinner conversions. Every intermediate result is kept in a float
// variable so that it is rounded to single precision before the next step.
#include "voice/FixedConversions.h"

#include <cmath>
#include <limits>

namespace {

const float kOneOverFixedOne = 1.0f / 65536.0f; // exact in a float
const float kFixedOne = 65536.0f;

// Truncates toward zero into an int, saturating where the float lies outside the
// int range (only reachable with spinner values far beyond any range we set).
int TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

int FixedWholePart(Fixed value)
{
    const float whole = static_cast<float>(value) * kOneOverFixedOne;
    return TruncateToInt(whole);
}

int FixedTruncatedPercentage(Fixed value)
{
    const float whole = static_cast<float>(value) * kOneOverFixedOne;
    const float percent = whole * 100.0f;
    return TruncateToInt(percent);
}

int16_t FixedRoundedPercentage(Fixed value)
{
    // The product wraps as a 32-bit integer would; adding one half and shifting
    // right (an arithmetic shift, i.e. floor) rounds to nearest with halves up.
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(value) * 100u);
    const int64_t rounded = (static_cast<int64_t>(product) + 0x8000) >> 16;
    return static_cast<int16_t>(rounded);
}

Fixed SpinToFixed(int value)
{
    const float fixed = static_cast<float>(value) * kFixedOne;
    return TruncateToInt(fixed);
}

Fixed PercentageToFixed(int value)
{
    const float fraction = static_cast<float>(value) / 100.0f;
    const float fixed = fraction * kFixedOne;
    return TruncateToInt(fixed);
}
