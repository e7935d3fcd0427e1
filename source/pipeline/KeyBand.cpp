/*
 * Turns a key input into the low band of its mid signal, at the base rate and optionally at twice
 * that rate. Call prepare first, then process once per block; the results stay in mid and in the
 * oversampled pointer until the next call.
 */
#include "pipeline/KeyBand.h"

#include "pipeline/InputSanitiser.h"

void KeyBand::prepare (const juce::dsp::ProcessSpec& midSpec, int oversamplingFactor)
{
    jassert (oversamplingFactor == 1 || oversamplingFactor == 2);
    factor = oversamplingFactor;
    mid.assign ((size_t) midSpec.maximumBlockSize, 0.0f);
    split.prepare (midSpec);
    // Only the low band is read, so the high band needs no delay.
    split.setHighBandDelay (0);

    if (factor > 1)
        oversampler.prepare ((int) midSpec.maximumBlockSize);

    // Points at mid before the first block, so the control signal never holds a null pointer.
    oversampled = mid.data();
}

void KeyBand::process (float* const* channels, int numChannels, int numSamples, float trim) noexcept
{
    float* m = mid.data();

    // Sanitises in place, before mixing, so that no NaN reaches the splitter's state.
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

    // The trim is applied before the split, so it scales both rates alike.
    juce::FloatVectorOperations::multiply (m, trim, numSamples);
    split.split (m, numSamples);
    // At factor 1, the oversampled rate is the base rate and shares mid's memory.
    oversampled = factor > 1 ? oversampler.up (m, numSamples) : m;
}
