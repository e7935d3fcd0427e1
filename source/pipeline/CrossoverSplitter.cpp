#include "pipeline/CrossoverSplitter.h"

#include <cmath>

void CrossoverSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0.0 && spec.maximumBlockSize > 0);
    if (highBandBuffer.getNumChannels() != 1 || highBandBuffer.getNumSamples() != (int) spec.maximumBlockSize)
        highBandBuffer.setSize (1, (int) spec.maximumBlockSize);

    // Bilinear Butterworth pair (Q = 1/sqrt 2) with the corner prewarped: the low-pass and
    // the high-pass share their poles, which is what makes the squared pair sum to an allpass.
    const double k = std::tan (juce::MathConstants<double>::pi * crossoverHz / spec.sampleRate);
    const double norm = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);
    const double a1 = 2.0 * (k * k - 1.0) * norm;
    const double a2 = (1.0 - juce::MathConstants<double>::sqrt2 * k + k * k) * norm;

    for (auto& s : lowSections)
        s = { k * k * norm, 2.0 * k * k * norm, k * k * norm, a1, a2 };
    for (auto& s : highSections)
        s = { norm, -2.0 * norm, norm, a1, a2 };
}

void CrossoverSplitter::reset() noexcept
{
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
        high[i] = (float) highSections[1].process (highSections[0].process (x));
        mid[i] = (float) lowSections[1].process (lowSections[0].process (x));
    }
}

void CrossoverSplitter::recombine (float* low, int numSamples) noexcept
{
    juce::FloatVectorOperations::add (low, highBandBuffer.getReadPointer (0), numSamples);
}
