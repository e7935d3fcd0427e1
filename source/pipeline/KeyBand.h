#pragma once

#include <type_traits>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/HalfBandOversampler.h"
#include "dsp/IirHalfBandOversampler.h"
#include "pipeline/BandSplitter.h"
#include "pipeline/CrossoverSplitter.h"
#include "pipeline/InputSanitiser.h"
#include "pipeline/LowBandChain.h"

/** The key's way into the control path: its mid signal, trimmed, split at 340 Hz and
    up-sampled by the same kind of stages, in the same order, as the main mid of the mode it
    serves, so the tracker and the detector hear a key exactly as they would hear that signal
    on the main input.
*/
template <typename Splitter, typename Oversampler>
class KeyBand
{
public:
    /** `midSpec`: the base rate and largest block; `oversamplingFactor` 1 or 2, as the main path's. */
    void prepare (const juce::dsp::ProcessSpec& midSpec, int oversamplingFactor)
    {
        jassert (oversamplingFactor == 1 || oversamplingFactor == 2);
        factor = oversamplingFactor;
        mid.assign ((size_t) midSpec.maximumBlockSize, 0.0f);
        split.prepare (midSpec);

        // Only the low band is used: the linear-phase split's high band needs no extra delay.
        if constexpr (std::is_same_v<Splitter, BandSplitter>)
            split.setHighBandDelay (0);

        if (factor > 1)
            oversampler.prepare ((int) midSpec.maximumBlockSize);

        oversampled = mid.data();
    }

    /** Forgets the key heard so far, as after a host's stop or a change of mode. */
    void reset() noexcept
    {
        split.reset();
        oversampler.reset();
    }

    /** Takes numSamples of the key (sanitised in place); no channels is a silent key. */
    void process (float* const* channels, int numChannels, int numSamples, float trim) noexcept
    {
        float* m = mid.data();

        for (int c = 0; c < numChannels; ++c)
            InputSanitiser::process (channels[c], numSamples);

        // The same arithmetic as the main path's mid coding, so an identical key gives identical bits.
        if (numChannels >= 2)
        {
            const float* left = channels[0];
            const float* right = channels[1];
            for (int i = 0; i < numSamples; ++i)
                m[i] = 0.5f * (left[i] + right[i]);
        }
        else if (numChannels == 1)
        {
            juce::FloatVectorOperations::copy (m, channels[0], numSamples);
        }
        else
        {
            juce::FloatVectorOperations::clear (m, numSamples);
        }

        juce::FloatVectorOperations::multiply (m, trim, numSamples);
        split.split (m, numSamples);
        oversampled = factor > 1 ? oversampler.up (m, numSamples) : m;
    }

    /** The low band of the last block, at both rates, valid until the next call. */
    LowBandChain::ControlSignal getControlSignal() const noexcept { return { mid.data(), oversampled }; }

private:
    Splitter split; // only its low band is used
    Oversampler oversampler;
    std::vector<float> mid;
    const float* oversampled = nullptr;
    int factor = 1;
};

using LinearPhaseKeyBand = KeyBand<BandSplitter, HalfBandOversampler>;
using LowLatencyKeyBand = KeyBand<CrossoverSplitter, IirHalfBandOversampler>;
