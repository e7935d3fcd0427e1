/*
 * Keeps a dry copy of each block's input, delays it by the plug-in's latency and blends it into
 * the processed block with per-sample fades for bypass and delta. Call captureDry before the block
 * is processed and process after it, both with the same numSamples, which must not exceed the
 * prepared maximum block size. The delay line and the fade positions carry over from block to
 * block.
 */
#include "pipeline/BypassCrossfade.h"

void BypassCrossfade::prepare (const juce::dsp::ProcessSpec& spec, int latencySamples)
{
    const double sampleRate = spec.sampleRate;
    const int maximumBlockSize = (int) spec.maximumBlockSize;
    const int numChannels = (int) spec.numChannels;
    jassert (sampleRate > 0.0 && latencySamples >= 0);
    // Reallocates only when the channel count or the largest block changes, so preparing again
    // with the same spec keeps the buffer.
    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != maximumBlockSize)
        dryBuffer.setSize (numChannels, maximumBlockSize);

    dryDelay.prepare (numChannels, latencySamples);
    dryDelay.setDelay (latencySamples);

    // Worked out in single precision from the fade's length in milliseconds, which saved
    // sessions have always been rendered with: one over 20 ms is 49.999996 per second, not 50.
    bypassFadeStep = (1.0f / (bypassFadeMs * 0.001f)) * (1.0f / (float) sampleRate);
}

void BypassCrossfade::captureDry (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    // Channels beyond the prepared count are dropped, and process ignores them too, so such
    // channels are left as processed.
    for (int c = 0; c < std::min (numChannels, dryBuffer.getNumChannels()); ++c)
        dryBuffer.copyFrom (c, 0, block, c, 0, numSamples);
}

void BypassCrossfade::process (juce::AudioBuffer<float>& block, int numChannels, int numSamples, bool bypassed,
                               bool delta, const juce::AudioBuffer<float>* changeReference) noexcept
{
    const int channels = std::min (numChannels, dryBuffer.getNumChannels());

    // Runs on every block, even when no blend follows, so the delay history stays continuous and a
    // later switch finds input that is already aligned.
    for (int c = 0; c < channels; ++c)
        dryDelay.process (c, dryBuffer.getWritePointer (c), numSamples);

    // Fully processed and staying so: nothing to blend.
    if (! bypassed && bypassMix <= 0.0f && ! delta && deltaMix <= 0.0f)
        return;

    auto* const* wet = block.getArrayOfWritePointers();
    const auto* const* delayedDry = dryBuffer.getArrayOfReadPointers();
    // Without a separate reference, delta takes away the delayed dry signal itself.
    const auto* const* reference = changeReference != nullptr ? changeReference->getArrayOfReadPointers() : delayedDry;

    // One step per call, clamped to 0..1. At 48 kHz the step is about 0.00104, so a full fade
    // takes about 960 frames.
    auto step = [this] (float mix, bool on) { return on ? std::min (mix + bypassFadeStep, 1.0f)
                                                        : std::max (mix - bypassFadeStep, 0.0f); };

    for (int i = 0; i < numSamples; ++i)
    {
        // Both fades are advanced once per frame, before the channel loop, so every channel gets
        // the same gains.
        deltaMix = step (deltaMix, delta);
        bypassMix = step (bypassMix, bypassed);

        for (int c = 0; c < channels; ++c)
        {
            const float changed = wet[c][i] - reference[c][i] * deltaMix;
            wet[c][i] = changed + (delayedDry[c][i] - changed) * bypassMix;
        }
    }
}
