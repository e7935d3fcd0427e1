#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "support/Harness.h"

/** Frequency-domain readings of rendered signals. */
namespace Spectra
{
/** Power per bin (bins 0 .. 2^order / 2) of s[from, from + 2^order), Hann-windowed and computed
    in double precision, scaled so that a sine of amplitude a centred on a bin reads a^2 / 2 as
    the sum of that bin and its two neighbours. A tone with a whole number of periods in the
    window leaks into those neighbours alone, so everything further away is something else. */
inline std::vector<double> powerSpectrum (const std::vector<float>& s, size_t from, int order)
{
    const size_t size = (size_t) 1 << order;
    std::vector<std::complex<double>> x (size);
    for (size_t i = 0; i < size; ++i)
        x[i] = (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) size)) * (double) s[from + i];

    // Iterative radix-2 transform: the framework's single-precision one would set the floor.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    std::vector<std::complex<double>> twiddle (size / 2);
    for (size_t k = 0; k < twiddle.size(); ++k)
        twiddle[k] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) k / (double) size);
    for (size_t length = 2; length <= size; length <<= 1)
    {
        const size_t stride = size / length;
        for (size_t start = 0; start < size; start += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto a = x[start + k], b = twiddle[k * stride] * x[start + k + length / 2];
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
            }
    }

    // The Hann window's coherent gain is 1/2 and its bin and neighbours hold 1 + 2 x 1/4 of the power.
    const double scale = 2.0 / (0.25 * 1.5 * (double) size * (double) size);
    std::vector<double> power (size / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (x[k]) * scale;
    return power;
}
} // namespace Spectra
