#include "pipeline/ProtectionCrossfade.h"

void ProtectionCrossfade::prepare (double oversampledSampleRate, int rampSamples, int holdSamples, float delaySamples)
{
    xfadeRampSamples = rampSamples;
    xfadeHoldSamples = holdSamples;
    xfadeDelaySamples = delaySamples;
    xfadeRampStep = 1.0f / (float) rampSamples;

    xfadeDelay.reset();
    xfadeDelay.prepare ({ oversampledSampleRate, 10, 2 });
    xfadeDelay.setMaximumDelayInSamples ((int) xfadeDelaySamples + 4);
}
