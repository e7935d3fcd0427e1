/*
 * Judges processed audio sample by sample, channel by channel. findFault returns a description of
 * the first non-finite, denormal or over-ceiling sample, with its position. isWithinFullScale
 * tells whether a block stays within ±1.0, which callers can pass on as inputWithinFullScale.
 */
#include "OutputInspector.h"

#include <cmath>
#include <limits>

juce::String OutputInspector::findFault (const juce::AudioBuffer<float>& block, int numChannels,
                                         int numSamples, bool inputWithinFullScale)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            // Described only when found: building it for every sample was most of the host's time.
            const auto where = [channel, i] { return " at channel " + juce::String (channel) + ", sample " + juce::String (i); };

            if (! std::isfinite (x))
                return "non-finite output " + juce::String (x) + where();

            // A nonzero magnitude below the smallest normal float, about 1.18e-38, is a denormal;
            // exact zero passes.
            if (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min())
                return "denormal output " + juce::String (x, 10, true) + where();

            // The ceiling applies only when the input stayed within full scale, so output from
            // louder input is never judged against it.
            if (inputWithinFullScale && std::abs (x) > ceiling)
                return "output " + juce::String (juce::Decibels::gainToDecibels (std::abs (x)), 1)
                       + " dBFS above the +24 dBFS ceiling" + where();
        }
    }

    return {};
}

bool OutputInspector::isWithinFullScale (const juce::AudioBuffer<float>& block, int numChannels, int numSamples)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (samples[i]) <= 1.0f))
                return false;
    }

    return true;
}
