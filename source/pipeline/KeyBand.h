#pragma once

#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/HalfBandOversampler.h"
#include "pipeline/BandSplitter.h"
#include "pipeline/LowBandChain.h"

/** The key's way into the control path: its mid signal, trimmed, split at 340 Hz and
    up-sampled by the same stages, in the same order, as the main mid, so the tracker and
    the detector hear a key exactly as they would hear that signal on the main input.
*/
class KeyBand
{
public:
    /** `midSpec`: the base rate and largest block; `oversamplingFactor` 1 or 2, as the main path's. */
    void prepare (const juce::dsp::ProcessSpec& midSpec, int oversamplingFactor);

    /** Forgets the key heard so far, as after a host's stop. */
    void reset() noexcept
    {
        split.reset();
        oversampler.reset();
    }

    /** Takes numSamples of the key (sanitised in place); no channels is a silent key. */
    void process (float* const* channels, int numChannels, int numSamples, float trim) noexcept;

    /** The low band of the last block, at both rates, valid until the next call. */
    LowBandChain::ControlSignal getControlSignal() const noexcept { return { mid.data(), oversampled }; }

private:
    BandSplitter split; // only its low band is used
    HalfBandOversampler oversampler;
    std::vector<float> mid;
    const float* oversampled = nullptr;
    int factor = 1;
};
