#pragma once

#include <cmath>

/** Decibel conversions the way the whole audio path does them: through the natural exponential
    and logarithm, which cost a fraction of pow and log10 and give the same values to float
    rounding. Mean squares use 10 log10, amplitudes 20 log10.
*/
namespace Decibels
{
inline constexpr float nepersPerDecibel = 0.115129255f; // ln (10) / 20
inline constexpr float decibelsPerNeper = 8.685889638f; // 20 / ln (10)

inline float toGain (float decibels) noexcept { return std::exp (decibels * nepersPerDecibel); }
inline float fromGain (float gain) noexcept { return decibelsPerNeper * std::log (gain); }
} // namespace Decibels
