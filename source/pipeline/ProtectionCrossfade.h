#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/SampleDelay.h"

/** Look-ahead crossfade that hides a filter overflow before anyone hears it.

    Both the processed and the reference (unprocessed) low band are delayed by a ramp plus
    half a hold. When a guard fires, the gain falls to the reference within one ramp, stays
    there through the hold and rises back over another ramp, so the zeroed sample leaves the
    delay in the middle of the stretch where only the reference is heard.
*/
class ProtectionCrossfade
{
public:
    void prepare (int rampSamples, int holdSamples, int delaySamples);

    /** Forgets the delayed audio and any fade in progress. */
    void reset() noexcept
    {
        xfadeDelay.reset();
        xfadeHoldCounter = 0;
        xfadeGain = 1.0f;
    }

    /** Starts (or restarts) a protective fade to the reference. */
    void trigger() noexcept
    {
        if (xfadeHoldCounter == 0)
            ++fadesStarted;

        xfadeHoldCounter = xfadeHoldSamples + xfadeRampSamples;
    }

    float process (float processed, float reference) noexcept
    {
        return fade (xfadeDelay.process (0, processed), xfadeDelay.process (1, reference));
    }

    /** The same for a block: a fade is triggered before sample i wherever triggers[i] is not
        0, as trigger() then process() would. `output` may be `processed`. */
    void process (const float* processed, const float* reference, const std::uint8_t* triggers, float* output,
                  int numSamples) noexcept
    {
        // The delays run as block copies, a piece at a time through buffers on the stack.
        constexpr int piece = 64;
        float wet[piece], dry[piece];

        for (int start = 0; start < numSamples; start += piece)
        {
            const int count = std::min (piece, numSamples - start);
            xfadeDelay.process (0, processed + start, wet, count);
            xfadeDelay.process (1, reference + start, dry, count);

            // Nearly always no fade is under way and none starts: the gain stays at 1 and every
            // output is what fade() makes of it, worked out side by side (x 1 is exact).
            std::uint8_t anyTrigger = 0;
            for (int i = 0; i < count; ++i)
                anyTrigger |= triggers[start + i];

            if (anyTrigger == 0 && xfadeHoldCounter == 0 && xfadeGain == 1.0f)
            {
                for (int i = 0; i < count; ++i)
                    output[start + i] = dry[i] + (wet[i] - dry[i]);
                continue;
            }

            for (int i = 0; i < count; ++i)
            {
                if (triggers[start + i] != 0)
                    trigger();
                output[start + i] = fade (wet[i], dry[i]);
            }
        }
    }

    float getXfadeGain() const noexcept     { return xfadeGain; }
    int getFadesStarted() const noexcept    { return fadesStarted; }

private:
    float fade (float wet, float dry) noexcept
    {
        if (xfadeHoldCounter > 0)
        {
            --xfadeHoldCounter;
            xfadeGain = std::max (xfadeGain - xfadeRampStep, 0.0f);
        }
        else
        {
            xfadeGain = std::min (xfadeGain + xfadeRampStep, 1.0f);
        }

        return xfadeGain >= 0.001f ? dry + (wet - dry) * xfadeGain : dry;
    }

    SampleDelay xfadeDelay; // 0: processed, 1: reference
    int xfadeRampSamples = 1;
    int xfadeHoldSamples = 1;
    float xfadeRampStep = 0.001f;
    int xfadeHoldCounter = 0;
    float xfadeGain = 1.0f;
    int fadesStarted = 0;
};
