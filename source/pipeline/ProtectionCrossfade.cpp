/*
 * Sets the crossfade's ramp and hold lengths and sizes its two-channel delay before any
 * processing.
 */
#include "pipeline/ProtectionCrossfade.h"

void ProtectionCrossfade::prepare (int rampSamples, int holdSamples, int delaySamples)
{
    xfadeRampSamples = rampSamples;
    xfadeHoldSamples = holdSamples;
    // The gain moves by this much each sample, so a full ramp takes rampSamples samples (100 gives
    // 0.01).
    xfadeRampStep = 1.0f / (float) rampSamples;

    xfadeDelay.prepare (2, delaySamples + 4);
    xfadeDelay.setDelay (delaySamples);
}
