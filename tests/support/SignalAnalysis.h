#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "support/Harness.h"

/** Frequency-domain readings of rendered signals. */
namespace SignalAnalysis
{
/** |H| in dB per bin from averaged cross- and auto-spectra of the aligned input and output. */
inline std::vector<double> transferDb (const std::vector<float>& input, const std::vector<float>& output, int latency,
                                       size_t from, int order)
{
    juce::dsp::FFT fft (order);
    const int size = 1 << order;
    std::vector<std::complex<double>> cross ((size_t) size / 2 + 1);
    std::vector<double> power ((size_t) size / 2 + 1);
    std::vector<float> x ((size_t) size * 2), y ((size_t) size * 2);

    for (size_t start = from; start + (size_t) size + (size_t) latency < output.size(); start += (size_t) size / 2)
    {
        for (int i = 0; i < size; ++i)
        {
            const float w = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) size);
            x[(size_t) i] = w * input[start + (size_t) i];
            y[(size_t) i] = w * output[start + (size_t) i + (size_t) latency];
        }
        fft.performRealOnlyForwardTransform (x.data(), true);
        fft.performRealOnlyForwardTransform (y.data(), true);

        for (size_t k = 0; k < cross.size(); ++k)
        {
            const std::complex<double> X (x[2 * k], x[2 * k + 1]), Y (y[2 * k], y[2 * k + 1]);
            cross[k] += Y * std::conj (X);
            power[k] += std::norm (X);
        }
    }

    std::vector<double> db (cross.size());
    for (size_t k = 0; k < db.size(); ++k)
        db[k] = Signals::toDb (std::abs (cross[k]) / std::max (power[k], 1e-30));
    return db;
}

/** Third-octave centres from 20 Hz to 20 kHz: the frequencies the flatness checks play. */
inline std::vector<double> thirdOctaves()
{
    std::vector<double> frequencies;
    for (int band = 13; band <= 43; ++band)
        frequencies.push_back (std::pow (10.0, band / 10.0));
    return frequencies;
}

/** All of `frequencies` at once, each at 0.02 with a random (seeded) phase. */
inline std::vector<float> toneMix (const std::vector<double>& frequencies, double rate, int length, int seed = 31)
{
    std::vector<float> mix ((size_t) length, 0.0f);
    juce::Random random (seed);
    for (double f : frequencies)
    {
        const double phase = random.nextDouble() * juce::MathConstants<double>::twoPi;
        for (int i = 0; i < length; ++i)
            mix[(size_t) i] += 0.02f * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / rate + phase);
    }
    return mix;
}

/** The gain in dB at `frequency` from input[inputFrom ..] to output[outputFrom ..], over `window` samples. */
inline double gainDb (const std::vector<float>& input, size_t inputFrom, const std::vector<float>& output, size_t outputFrom,
                      size_t window, double frequency, double rate)
{
    return Signals::toDb (Signals::toneAmplitude (output, frequency, rate, outputFrom, window)
                          / Signals::toneAmplitude (input, frequency, rate, inputFrom, window));
}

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
} // namespace SignalAnalysis
