#pragma once

#include <algorithm>

#include <juce_audio_basics/juce_audio_basics.h>

/** Takes the output down to silence and back up around a change of mode.

    The two modes run with different latencies, so their outputs cannot be blended: the
    output fades out over 20 ms in the mode that is running, the mode changes while the
    output is silent, and the new mode fades in over another 20 ms. A mode with latency
    starts from empty delays, so it stays silent until the first audio that entered it
    comes out, then fades in. While no change is wanted the output passes untouched.
*/
class ModeSwitchFade
{
public:
    static constexpr double fadeSeconds = 0.02;

    void prepare (double sampleRate, bool mode) noexcept
    {
        fadeSamples = std::max (1, juce::roundToInt (sampleRate * fadeSeconds));
        position = fadeSamples;
        holdSamples = 0;
        activeMode = wantedMode = mode;
    }

    /** The mode the controls ask for this block. */
    void request (bool mode) noexcept { wantedMode = mode; }

    bool getActiveMode() const noexcept { return activeMode; }

    /** True while the running mode has to give way: the output is fading out. */
    bool isChangePending() const noexcept { return wantedMode != activeMode; }

    /** Samples left before the output is silent and the mode may change. */
    int samplesUntilSilent() const noexcept { return position; }

    /** The output is silent and a change is pending: change now, then call modeChanged(). */
    bool readyToChange() const noexcept { return isChangePending() && position == 0; }

    /** The mode has changed; its output holds nothing for the next `silentSamples`. */
    void modeChanged (int silentSamples) noexcept
    {
        activeMode = wantedMode;
        holdSamples = std::max (0, silentSamples);
    }

    /** Applies the fade to the first numChannels channels of a block. */
    void process (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
    {
        const bool fadingOut = isChangePending();
        if (! fadingOut && position == fadeSamples)
            return;

        const float step = 1.0f / (float) fadeSamples;
        for (int i = 0; i < numSamples; ++i)
        {
            if (fadingOut)
                position = std::max (position - 1, 0);
            else if (holdSamples > 0)
                --holdSamples;
            else
                position = std::min (position + 1, fadeSamples);

            const float gain = (float) position * step;
            for (int c = 0; c < numChannels; ++c)
                block.getWritePointer (c)[i] *= gain;
        }
    }

    float getGain() const noexcept { return (float) position / (float) fadeSamples; }

private:
    int fadeSamples = 1;
    int position = 1; // gain = position / fadeSamples
    int holdSamples = 0;
    bool activeMode = false;
    bool wantedMode = false;
};
