#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/SlidingBinRing.h"

/** Loudness over the last 3 s, in LUFS-like decibels.

    Each channel is weighted by a 60 Hz first-order high-pass and a +4 dB high shelf at
    1500 Hz (a two-filter approximation of the loudness weighting curve), then squared into
    600 bins of 5 ms. The filters restart from silence every 202nd block, so a state that
    went bad can never stay bad.
*/
class LoudnessMeter
{
public:
    void prepare (int numChannels, int blockSize, double sampleRate);

    /** Adds one block (any length); the block itself is not changed. */
    void process (const juce::AudioBuffer<float>& block, int numSamples) noexcept;
    void process (const juce::AudioBuffer<float>& block) noexcept { process (block, block.getNumSamples()); }

    /** Decibels; -200 before preparation or for silence. */
    float getLoudness() const noexcept;

    const SlidingBinRing& getBins() const noexcept { return bins; }

private:
    using FilterBank = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    SlidingBinRing bins;
    FilterBank highPass, highShelf;
    juce::AudioBuffer<float> workBuffer;
    int prepared = 0;
    int resetCounter = 0;
};
