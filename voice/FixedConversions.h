// Conversions between the speech service's Fixed numbers (signed 16.16, 1.0 == 65536)
// and the whole numbers shown by the voice spinners: pitch and speed show their whole
// part, volume shows a percentage of full volume (65536).
//
// The floating-point steps are done in single precision, each product or quotient
// rounded to a float before the next step, and results are truncated toward zero.
// That is why a stored volume of 45875 shows as 69 by the truncated percentage but
// as 70 by the rounded percentage, which works on the integer product instead.
#ifndef NARRIX_VOICE_FIXEDCONVERSIONS_H
#define NARRIX_VOICE_FIXEDCONVERSIONS_H

#include <cstdint>

#include "speech/service/SpeechSynthesis.h"

// Whole part: F * (1/65536), truncated. 11829248 (180.5) gives 180.
int FixedWholePart(Fixed value);

// Truncated percentage: (F * (1/65536)) * 100, truncated. 45875 gives 69.
int FixedTruncatedPercentage(Fixed value);

// Rounded percentage: the 32-bit integer product F * 100 read as a 16.16 number and
// rounded to the nearest whole number, a half rounding up; a 16-bit result.
// 45875 gives 70.
int16_t FixedRoundedPercentage(Fixed value);

// To fixed: v * 65536, truncated (exact for every spinner value). 180 gives 11796480.
Fixed SpinToFixed(int value);

// Percentage to fixed: (v / 100) * 65536, truncated. 70 gives 45875, 100 gives 65536.
Fixed PercentageToFixed(int value);

#endif
