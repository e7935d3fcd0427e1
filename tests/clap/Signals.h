#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

/** Test signals and measurements for the CLAP host tests, free of any framework. */
namespace Signals
{
/** Deterministic white noise in [-amplitude, amplitude]. */
inline std::vector<float> noise (size_t length, float amplitude, uint32_t seed)
{
    std::vector<float> v (length);
    uint32_t state = seed * 2654435761u + 1u;
    for (auto& x : v)
    {
        state = state * 1664525u + 1013904223u;
        x = amplitude * ((float) (state >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

/** A bass line and a kick-like thump under noise: what the plug-in is for. */
inline std::vector<float> bassAndNoise (size_t length, double sampleRate, uint32_t seed)
{
    auto v = noise (length, 0.05f, seed);
    constexpr double twoPi = 6.283185307179586;
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        const double note = 55.0 * std::pow (2.0, std::floor (std::fmod (t * 2.0, 4.0)) / 12.0 * 5.0);
        v[i] += (float) (0.45 * std::sin (twoPi * note * t) + 0.15 * std::sin (twoPi * 2.0 * note * t));
    }
    return v;
}

/** The lag (0..maxLag) at which `output` best matches `input`, by cross-correlation over a
    window that starts at `from` in the output. */
inline int delayByCorrelation (const std::vector<float>& input, const std::vector<float>& output, int maxLag, size_t from, size_t window)
{
    int best = -1;
    double bestValue = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        if (from < (size_t) lag || from + window > output.size())
            continue;

        double sum = 0.0;
        const float* x = input.data() + (from - (size_t) lag);
        const float* y = output.data() + from;
        for (size_t i = 0; i < window; ++i)
            sum += (double) x[i] * (double) y[i];

        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

inline double peakDb (const float* x, size_t n)
{
    double peak = 0.0;
    for (size_t i = 0; i < n; ++i)
        peak = std::max (peak, (double) std::abs (x[i]));
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -400.0;
}

inline bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}
} // namespace Signals
