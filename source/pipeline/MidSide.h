#pragma once

/** Mid/side coding of a stereo pair, in place: M = (L + R) / 2, S = (L - R) / 2. */
namespace MidSide
{
inline void encode (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        left[i] = 0.5f * (l + r);
        right[i] = 0.5f * (l - r);
    }
}

inline void decode (float* mid, float* side, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mid[i], s = side[i];
        mid[i] = m + s;
        side[i] = m - s;
    }
}
} // namespace MidSide
