#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/SampleDelay.h"

/** Bypass as a 20 ms crossfade to the input delayed by the plug-in's own latency, so that
    switching never clicks and never shifts the audio in time.

    The fade advances once per sample frame and every channel gets the same gain at the
    same instant, whatever the channel count.
*/
class BypassCrossfade
{
public:
    void prepare (double sampleRate, int maximumBlockSize, int numChannels, int latencySamples);

    /** Keeps the untouched input of this block for the dry path. */
    void captureDry (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;

    /** Blends the processed block towards the delayed dry copy while bypass is on. */
    void process (juce::AudioBuffer<float>& block, int numChannels, int numSamples, bool bypassed) noexcept;

    float getBypassMix() const noexcept { return bypassMix; }

    static constexpr float bypassFadeMs = 20.0f;

private:
    juce::AudioBuffer<float> dryBuffer;
    SampleDelay dryDelay;
    float bypassFadeStep = 1.0f;
    float bypassMix = 0.0f; // 0 = processed, 1 = dry
};
