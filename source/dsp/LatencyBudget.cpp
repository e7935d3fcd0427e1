#include "dsp/LatencyBudget.h"

#include <juce_core/juce_core.h>

int LatencyBudget::reportedLatency() const noexcept
{
    return juce::roundToInt (totalLatencySamples);
}

LatencyBudget LatencyBudget::compute (double sampleRate, int fftSize, int oversamplingFactor, float oversamplingLatency,
                                      int splitFilterDelay, int postFilterDelay) noexcept
{
    LatencyBudget b;
    b.oversamplingFactor = oversamplingFactor;
    b.splitFilterDelay = splitFilterDelay;
    b.postFilterDelay = postFilterDelay;
    b.oversamplingLatency = oversamplingLatency;

    const double oversampledRate = sampleRate * oversamplingFactor;

    // 0.46 of a frame: the bells act on audio a little before the middle of the frame that set them.
    b.analysisDelaySamples = (float) std::max (1, juce::roundToInt ((float) (fftSize - 1) * 0.46f));
    b.analysisDelayOversampled = b.analysisDelaySamples * (float) oversamplingFactor;

    // 10 ms ramp and a 2 ms hold; the protected audio is delayed by a ramp and half the hold,
    // so a damaged sample reaches the output in the middle of the stretch where only the
    // reference is heard.
    b.xfadeRampSamples = juce::roundToInt (oversampledRate * 0.010000001);
    b.xfadeHoldSamples = 4 * juce::roundToInt (oversampledRate * 0.0005);
    b.xfadeDelaySamples = 0.5f * (float) b.xfadeHoldSamples + (float) b.xfadeRampSamples;

    b.totalLatencySamples = (float) splitFilterDelay + oversamplingLatency;
    b.totalLatencySamples += (float) postFilterDelay;
    b.totalLatencySamples += b.analysisDelaySamples;
    b.totalLatencySamples += b.xfadeDelaySamples / (float) oversamplingFactor;
    return b;
}

LatencyBudget LatencyBudget::computeLowLatency (double sampleRate, int oversamplingFactor) noexcept
{
    auto b = compute (sampleRate, 1, oversamplingFactor, 0.0f, 0, 0);
    b.analysisDelaySamples = b.analysisDelayOversampled = 0.0f;
    b.xfadeDelaySamples = 0.0f;
    b.totalLatencySamples = 0.0f;
    return b;
}
