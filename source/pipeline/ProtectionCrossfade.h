#pragma once

#include <algorithm>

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

    /** Back to the fully processed signal with empty delays; the count of fades stays. */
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
        const float wet = xfadeDelay.process (0, processed);
        const float dry = xfadeDelay.process (1, reference);

        const int hold = xfadeHoldCounter;
        if (hold > 0)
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

    float getXfadeGain() const noexcept     { return xfadeGain; }
    int getFadesStarted() const noexcept    { return fadesStarted; }

private:
    SampleDelay xfadeDelay; // 0: processed, 1: reference
    int xfadeRampSamples = 1;
    int xfadeHoldSamples = 1;
    float xfadeRampStep = 0.001f;
    int xfadeHoldCounter = 0;
    float xfadeGain = 1.0f;
    int fadesStarted = 0;
};
