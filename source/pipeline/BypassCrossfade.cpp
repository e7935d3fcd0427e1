#include "pipeline/BypassCrossfade.h"

void BypassCrossfade::prepare (double sampleRate, int maximumBlockSize, int numChannels, float latencySamples)
{
    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != maximumBlockSize)
        dryBuffer.setSize (numChannels, maximumBlockSize);

    dryDelay.reset();
    dryDelay.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) std::max (1, numChannels) });
    dryDelay.setDelay (std::min (latencySamples, (float) dryDelay.getMaximumDelayInSamples() - 1.0f));

    bypassFadeStep = 49.999996f * (1.0f / (float) sampleRate);
}

void BypassCrossfade::captureDry (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < std::min (numChannels, dryBuffer.getNumChannels()); ++c)
        dryBuffer.copyFrom (c, 0, block, c, 0, numSamples);
}

void BypassCrossfade::process (juce::AudioBuffer<float>& block, int numChannels, int numSamples, bool bypassed) noexcept
{
    const int channels = std::min (numChannels, dryBuffer.getNumChannels());

    juce::dsp::AudioBlock<float> dry (dryBuffer.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
    dryDelay.process (juce::dsp::ProcessContextReplacing<float> (dry));

    // Fully processed and staying so: nothing to blend.
    if (! bypassed && bypassMix <= 0.0f)
        return;

    auto* const* wet = block.getArrayOfWritePointers();
    const auto* const* delayedDry = dryBuffer.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        bypassMix = bypassed ? std::min (bypassMix + bypassFadeStep, 1.0f)
                             : std::max (bypassMix - bypassFadeStep, 0.0f);

        for (int c = 0; c < channels; ++c)
            wet[c][i] += (delayedDry[c][i] - wet[c][i]) * bypassMix;
    }
}
