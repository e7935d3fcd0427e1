/*
 * Splits a mono signal at crossoverHz into a low band, written in place, and a high band kept in
 * its own buffer. Each sample runs through four low-pass and four high-pass biquad sections in
 * double precision. Call split and then recombine on the same block with the same numSamples;
 * otherwise recombine adds a stale high band.
 */
#include "pipeline/CrossoverSplitter.h"

#include <cmath>

void CrossoverSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0.0 && spec.maximumBlockSize > 0);
    // Reallocates only when the largest block changes.
    if (highBandBuffer.getNumChannels() != 1 || highBandBuffer.getNumSamples() != (int) spec.maximumBlockSize)
        highBandBuffer.setSize (1, (int) spec.maximumBlockSize);

    // Bilinear 4th-order Butterworth (two sections, Q 0.541 and 1.307) with the corner
    // prewarped, run twice: the low-pass and the high-pass share their poles, which is what
    // makes the squared pair sum to an allpass.
    const double k = std::tan (juce::MathConstants<double>::pi * crossoverHz / spec.sampleRate);
    // i % 2 alternates the two Q values, so sections 0 and 1 form one Butterworth filter and
    // sections 2 and 3 repeat it. At 48 kHz, k is about 0.0223.
    const double qs[] = { 0.54119610014619701, 1.3065629648763766 };

    for (size_t i = 0; i < lowSections.size(); ++i)
    {
        const double q = qs[i % 2];
        const double norm = 1.0 / (1.0 + k / q + k * k);
        const double a1 = 2.0 * (k * k - 1.0) * norm;
        const double a2 = (1.0 - k / q + k * k) * norm;
        // The low-pass numerator is k²·norm·(1, 2, 1) and the high-pass numerator is norm·(1, -2,
        // 1). Both share a1 and a2, which gives the two bands the same poles.
        lowSections[i] = { k * k * norm, 2.0 * k * k * norm, k * k * norm, a1, a2 };
        highSections[i] = { norm, -2.0 * norm, norm, a1, a2 };
    }
}

void CrossoverSplitter::reset() noexcept
{
    // Clears only the filter states; the coefficients from prepare are kept.
    for (auto* sections : { &lowSections, &highSections })
        for (auto& s : *sections)
            s.s1 = s.s2 = 0.0;
    highBandBuffer.clear();
}

void CrossoverSplitter::split (float* mid, int numSamples) noexcept
{
    auto* high = highBandBuffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = mid[i];
        // Both chains start from the same input sample.
        double high0 = x, low0 = x;
        for (size_t s = 0; s < lowSections.size(); ++s)
        {
            high0 = highSections[s].process (high0);
            low0 = lowSections[s].process (low0);
        }
        // Narrowed to float only after all four sections have run.
        high[i] = (float) high0;
        mid[i] = (float) low0;
    }
}

void CrossoverSplitter::recombine (float* low, int numSamples) noexcept
{
    // Adds the high band unchanged and undelayed.
    juce::FloatVectorOperations::add (low, highBandBuffer.getReadPointer (0), numSamples);
}
