#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/AdaptiveFirConvolver.h"
#include "dsp/SampleDelay.h"

/** The 340 Hz linear-phase band split of the mid signal and the way back.

    A windowed-sinc low-pass splits off the low band; the high band is its exact complement,
    formed as the mid delayed by the filter's centre tap minus the low band. That is the
    convolution with the complementary response, for a third less work, and the two bands
    add back to the delayed mid exactly. The processed low band is cleaned by a 700 Hz
    low-pass, and the high band, delayed by exactly what the low band collected on its way,
    is added back. Both filters run their new responses from the first block after
    preparation.
*/
class BandSplitter
{
public:
    /** Designs both responses, hands them to the convolvers and sizes the high-band path. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Forgets all past input of both filters and both delays. */
    void reset() noexcept;

    /** Sets the high band's extra delay, in whole samples. */
    void setHighBandDelay (int delaySamples);

    /** Splits `mid` in place into the low band, keeping the high band for later. */
    void split (float* mid, int numSamples) noexcept;

    /** Post-filters the processed low band and adds the delayed high band back. */
    void recombine (float* low, int numSamples) noexcept;

    int getSplitFilterDelay() const noexcept { return splitFilterDelay; }
    int getPostFilterDelay() const noexcept  { return postFilterDelay; }

private:
    AdaptiveFirConvolver lowSplitFilter;
    AdaptiveFirConvolver lowPostFilter;
    juce::AudioBuffer<float> lowSplitIr, lowPostIr;
    juce::AudioBuffer<float> highBandBuffer;
    SampleDelay splitDelay; // the low-pass's own delay, for the complement
    SampleDelay highDelay;

    int splitFilterDelay = 0;
    int postFilterDelay = 0;
};
