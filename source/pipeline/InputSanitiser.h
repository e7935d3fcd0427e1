#pragma once

#include <cmath>

/** Makes host input safe before anything keeps state from it.

    NaN and infinity become silence and samples beyond +-1e6 (+120 dBFS) are clipped there,
    so no filter, delay or meter can be poisoned and the dry path never carries them to the
    output. Real audio never comes near either limit.
*/
namespace InputSanitiser
{
constexpr float limit = 1.0e6f;

inline void process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];

        if (! (std::abs (x) <= limit))
            samples[i] = std::isfinite (x) ? std::copysign (limit, x) : 0.0f;
    }
}
} // namespace InputSanitiser
