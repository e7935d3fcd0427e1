#pragma once

#include <cstdint>
#include <cstring>

/** Natural logarithm and exponential for the per-sample paths, inline and branch-light.

    The library calls cost tens of cycles each and, being calls, force every filter state of
    the surrounding loop out to memory; these cost a dozen multiply-adds. Their error bounds,
    checked by a unit test over the whole stated range:
    - fastLog: absolute error below 1e-5 (below 1e-4 dB in 20 log10) for every positive normal float;
    - fastExp: relative error below 1e-5 for every x in [-87, 88] (inputs outside are clamped there;
      fastExpInRange skips the clamp for callers whose arguments cannot leave that range).
    Both are far inside the 0.001 dB (1e-4 relative) the saturator's level follower and gains allow.
*/
namespace FastMath
{
/** ln of the positive normal float whose bit pattern is `bits`. */
inline float logOfBits (std::int32_t bits) noexcept
{
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)), so the polynomial only sees ln of numbers near 1.
    const std::int32_t exponent = (bits - 0x3f3504f3) >> 23; // 0x3f3504f3: sqrt(1/2); the shift floors
    const std::int32_t mantissaBits = bits - (std::int32_t) ((std::uint32_t) exponent << 23);

    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);
    const float t = m - 1.0f;

    // Least-squares fit of ln (1 + t) / t on [sqrt(1/2) - 1, sqrt(2) - 1]: error 2.4e-7.
    const float p = 1.00000417f + t * (-0.500014484f + t * (0.332989544f + t * (-0.248981208f
                  + t * (0.206738353f + t * (-0.187792078f + t * 0.114490829f)))));

    return (float) exponent * 0.693147181f + t * p;
}

inline float fastLog (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return logOfBits (bits);
}

/** ln (max (|x|, floor)) for a positive normal floor. The magnitude and the floor are taken
    on the bit pattern, where non-negative floats order as integers do: no branch, so loops
    over it become vector code (a float max lets the compiler split the loop in two paths). */
inline float fastLogOfMagnitude (float x, float floor) noexcept
{
    std::int32_t bits, floorBits;
    std::memcpy (&bits, &x, sizeof bits);
    std::memcpy (&floorBits, &floor, sizeof floorBits);
    bits &= 0x7fffffff;
    const std::int32_t belowFloor = -(std::int32_t) (bits < floorBits);
    return logOfBits (bits + ((floorBits - bits) & belowFloor));
}

/** e^x for x already known to lie in [-87, 88]; unclamped, so loops over it become vector code. */
inline float fastExpInRange (float x) noexcept
{
    // e^x = 2^y = 2^n 2^f with n = floor (y) and f in [0, 1).
    const float y = x * 1.44269504f;
    const auto truncated = (std::int32_t) y;
    const std::int32_t n = truncated - (std::int32_t) (y < (float) truncated);
    const float f = y - (float) n;

    // Fit of 2^f on [0, 1) for least relative error: 8.6e-8.
    const float p = 0.99999994f + f * (0.693152964f + f * (0.240154535f + f * (0.0558236055f
                  + f * (0.00899258442f + f * 0.00187623291f))));

    const std::uint32_t scaleBits = (std::uint32_t) (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    return p * scale;
}

/** e^x, with x clamped to [-87, 88] first. */
inline float fastExp (float x) noexcept
{
    return fastExpInRange (x < -87.0f ? -87.0f : (x > 88.0f ? 88.0f : x));
}
} // namespace FastMath
