#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/SlidingBinRing.h"

/** Plain mean-square level of channel 0 over a short window, for the silence test. */
class LevelMeter
{
public:
    /** windowSeconds must span at least two 5 ms bins. */
    void prepare (const juce::dsp::ProcessSpec& spec, float windowSeconds)
    {
        jassert (windowSeconds >= 0.01f);
        bins.prepare ((int) spec.numChannels, spec.sampleRate, (int) (windowSeconds * 200.0f));
        prepared = 1;
    }

    void reset() noexcept { bins.reset(); }

    /** Adds the first numSamples of each measured channel, unweighted and in place. */
    void process (const float* const* channels, int channelsAvailable, int numSamples) noexcept
    {
        if (prepared != 0)
            bins.accumulate (channels, channelsAvailable, numSamples);
    }

    void process (const juce::AudioBuffer<float>& block) noexcept
    {
        process (block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples());
    }

    /** Decibels of channel 0; -200 before preparation or for silence. */
    float getLevelDb() const noexcept
    {
        if (prepared == 0)
            return -200.0f;

        const float level = 10.0f * std::log10 (bins.meanSquare (0));
        return level > -200.0f ? level : -200.0f;
    }

    bool isPrepared() const noexcept { return prepared != 0; }
    const SlidingBinRing& getBins() const noexcept { return bins; }

private:
    SlidingBinRing bins;
    int prepared = 0;
};
