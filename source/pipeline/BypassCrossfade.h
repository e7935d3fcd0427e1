#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/SampleDelay.h"

/** Bypass as a 20 ms crossfade to the input delayed by the plug-in's own latency, so that
    switching never clicks and never shifts the audio in time.

    "Listen to change" (delta) fades, the same way, to the processed signal minus that same
    delayed input: what the cuts take away and the enrichment adds. Bypass is applied last,
    so a bypassed plug-in passes the input whatever delta says.

    Both fades advance once per sample frame and every channel gets the same gains at the
    same instant, whatever the channel count.
*/
class BypassCrossfade
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec, int latencySamples);

    /** Forgets the delayed input; the fades keep their positions, which follow the switches. */
    void reset() noexcept { dryDelay.reset(); }

    /** Changes the dry path's delay to another latency, at most the prepared one. The delay
        line keeps the input history, so the new alignment holds from the next sample. */
    void setLatency (int latencySamples) noexcept { dryDelay.setDelay (latencySamples); }

    /** Keeps the untouched input of this block for the dry path. */
    void captureDry (const juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;

    /** Takes the delayed dry copy away while delta is on, then blends towards it while bypass is on.
        `changeReference`, when given, is what delta takes away instead: the dry signal through
        the same phase shifts as the processed one, where those are not a plain delay. */
    void process (juce::AudioBuffer<float>& block, int numChannels, int numSamples, bool bypassed,
                  bool delta = false, const juce::AudioBuffer<float>* changeReference = nullptr) noexcept;

    float getBypassMix() const noexcept { return bypassMix; }
    float getDeltaMix() const noexcept  { return deltaMix; }

    static constexpr float bypassFadeMs = 20.0f;

private:
    juce::AudioBuffer<float> dryBuffer;
    SampleDelay dryDelay;
    float bypassFadeStep = 1.0f;
    float bypassMix = 0.0f; // 0 = processed, 1 = dry
    float deltaMix = 0.0f;  // share of the dry signal taken away from the processed one
};
