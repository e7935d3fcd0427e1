#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

#include "dsp/Biquad.h"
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
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Forgets all past input: the window reads silence, the filters start from rest. */
    void reset() noexcept;

    /** Adds one block (any length); the block itself is not changed. */
    void process (const juce::AudioBuffer<float>& block, int numSamples) noexcept;
    void process (const juce::AudioBuffer<float>& block) noexcept { process (block, block.getNumSamples()); }

    /** Decibels; -200 before preparation or for silence. */
    float getLoudness() const noexcept;

    const SlidingBinRing& getBins() const noexcept { return bins; }

private:
    /** The 60 Hz high-pass: the framework's first-order section, its arithmetic inlined. */
    struct FirstOrder
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, s1 = 0.0f;

        float processSample (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = (b1 * x) - (a1 * y);
            return y;
        }
    };

    /** Hands one channel's filter states, run on in local copies, back to its filters. */
    void keepStates (FirstOrder& hp, Biquad& shelf, int channel) noexcept;

    SlidingBinRing bins;
    std::vector<FirstOrder> highPass; // one per channel
    std::vector<Biquad> highShelf;    // one per channel
    int prepared = 0;
    int resetCounter = 0;
};
