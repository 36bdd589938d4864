// The conversions between Fixed values and what the voice spinners show: the
// worked values of pitch, speed and volume, rounding of halves and of negative
// values, and the single-precision arithmetic that the stored numbers depend on.
#include <gtest/gtest.h>

#include <cstdint>

#include "voice/FixedConversions.h"

namespace {

struct FromFixedCase {
    Fixed fixed;
    int wholePart;
    int truncatedPercentage;
    int roundedPercentage;
};

const FromFixedCase kFromFixed[] = {
    {0, 0, 0, 0},
    {65536, 1, 100, 100},     // full volume
    {49152, 0, 75, 75},       // 0.75
    {45875, 0, 69, 70},       // 70 % as stored: truncation loses one
    {655, 0, 0, 1},           // 1 % as stored
    {8192, 0, 12, 13},        // exactly 12.5 %: a half rounds up
    {-8192, 0, -12, -12},     // -12.5 %: up is toward zero here
    {-32768, 0, -50, -50},    // -0.5: truncation goes toward zero
    {-65536, -1, -100, -100}, // "leave the voice's own value" markers stay negative
    {-1, 0, 0, 0},
    {3014656, 46, 4600, 4600},     // pitch base 46.0
    {11829248, 180, 18050, 18050}, // rate 180.5 keeps its fraction until shown
    {11796480, 180, 18000, 18000},
    {680919, 10, 1039, 1039},       // single precision: exactly 1038.99... would truncate to 1038
    {INT32_MAX, 32768, 3276800, 0}, // the float of 2^31-1 is 2^31; F*100 wraps in 32 bits
};

TEST(FixedConversionsTest, FromFixed)
{
    for (const FromFixedCase& c : kFromFixed) {
        SCOPED_TRACE(testing::Message() << "Fixed " << c.fixed);
        EXPECT_EQ(FixedWholePart(c.fixed), c.wholePart);
        EXPECT_EQ(FixedTruncatedPercentage(c.fixed), c.truncatedPercentage);
        EXPECT_EQ(FixedRoundedPercentage(c.fixed), c.roundedPercentage);
    }
}

struct ToFixedCase {
    int spinner;
    Fixed toFixed;
    Fixed percentageToFixed;
};

const ToFixedCase kToFixed[] = {
    {0, 0, 0},
    {1, 65536, 655},
    {25, 1638400, 16384},
    {46, 3014656, 30146},
    {50, 3276800, 32768},
    {70, 4587520, 45875},
    {75, 4915200, 49152},
    {100, 6553600, 65536},
    {180, 11796480, 117964},
    {1000, 65536000, 655360},
};

TEST(FixedConversionsTest, ToFixed)
{
    for (const ToFixedCase& c : kToFixed) {
        SCOPED_TRACE(testing::Message() << "spinner " << c.spinner);
        EXPECT_EQ(SpinToFixed(c.spinner), c.toFixed);
        EXPECT_EQ(PercentageToFixed(c.spinner), c.percentageToFixed);
    }
}

// Storing a volume percentage and showing it again: the rounded percentage gives
// back every value, the truncated one loses one except at the quarters.
TEST(FixedConversionsTest, VolumeRoundTrip)
{
    for (int percent = 0; percent <= 100; ++percent) {
        SCOPED_TRACE(testing::Message() << percent << " %");
        const Fixed stored = PercentageToFixed(percent);
        const bool quarter = percent % 25 == 0;
        EXPECT_EQ(FixedRoundedPercentage(stored), percent);
        EXPECT_EQ(FixedTruncatedPercentage(stored), quarter ? percent : percent - 1);
    }
}

// Pitch and speed shown and stored again keep the whole number over the spinner range.
TEST(FixedConversionsTest, WholeNumberRoundTrip)
{
    for (int value = 1; value <= 1000; ++value)
        ASSERT_EQ(FixedWholePart(SpinToFixed(value)), value) << value;
}

} // namespace
