#include "pipeline/LowBandChain.h"

void LowBandChain::prepare (double sampleRate, int factor, const LatencyBudget& budget)
{
    oversamplingFactor = factor;
    const double oversampledSampleRate = sampleRate * factor;

    tracker.prepare (sampleRate);
    bells.prepare (oversampledSampleRate);
    saturator.prepare (oversampledSampleRate);
    dynamics.prepare (sampleRate);
    protection.prepare (budget.xfadeRampSamples, budget.xfadeHoldSamples, juce::roundToInt (budget.xfadeDelaySamples));
    curves.prepare (oversampledSampleRate);

    dynamicsIntervalSamples = factor * 10;

    dcBlocker.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (oversampledSampleRate, 12.3f, 0.707f);
    dcBlocker.reset();

    lookAheadDelay.prepare (1, (int) budget.totalLatencySamples * factor + 1024);
    lookAheadDelay.setDelay (juce::roundToInt (budget.analysisDelayOversampled));
}

void LowBandChain::process (float* samples, const float* baseRateLowBand, int numBaseSamples, float levelDb,
                            const BlockControls& controls) noexcept
{
    const bool levelIsSilent = ! (levelDb > -100.0f);
    const float evenHarmonicGain = HarmonicSaturator::evenHarmonicGain();

    for (int i = 0; i < numBaseSamples; ++i)
    {
        // The tracker steps once per base-rate sample, and the bells follow it at once.
        tracker.pushSample (baseRateLowBand[i]);
        bells.recompute (tracker.getTrackedFrequency(), tracker.getPeakFrequency(),
                         { controls.depthAttenuationDb, controls.peakQ, dynamics.getDynamicsGainDb() });

        for (int n = i * oversamplingFactor; n < (i + 1) * oversamplingFactor; ++n)
            processSample (samples[n], levelIsSilent, evenHarmonicGain, controls);
    }
}

void LowBandChain::processSample (float& sample, bool silent, float evenHarmonicGain, const BlockControls& controls) noexcept
{
    const float y0 = lookAheadDelay.process (0, sample);

    if (++dynamicsCounter >= dynamicsIntervalSamples)
    {
        dynamics.tick (y0);
        dynamicsCounter = 0;
    }

    const float y1 = guard (bells.dipBellLow.process (y0), 1.0f, bells.dipBellLow);
    const float dipped = guard (bells.dipBellHigh.process (y1), 1.0f, bells.dipBellHigh);
    const float emphasised = guard (bells.emphasisBell.process (dipped), 3.0f, bells.emphasisBell);
    const float saturated = saturator.process (emphasised, evenHarmonicGain);
    const float y4 = guard (bells.deemphasisBell.process (saturated), 1.0f, bells.deemphasisBell);
    const float enriched = guard (dcBlocker.processSample (y4), 1.0f, dcBlocker);

    const float out = enriched * controls.enrichmentAmount + dipped * (1.0f - controls.enrichmentAmount);

    if (silent)
        resetFilterStates();

    sample = protection.process (out, y0);

    if (curves.countSample())
    {
        curves.refresh (bells.getDepthAttenuationGain(), controls.peakQ,
                        bells.getDipFrequencyLow(), bells.getDipFrequencyHigh());
        curvesReady = 1;
    }
}

void LowBandChain::publish (PublishedValues& published) const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    published.trackedFrequency.store (tracker.getTrackedFrequency(), relaxed);
    published.dynamicsGainDb.store (dynamics.getDynamicsGainDb(), relaxed);
    published.xfadeGain.store (protection.getXfadeGain(), relaxed);
    published.protectionFadeCount.store (protection.getFadesStarted(), relaxed);
    published.curvesReady.store (curvesReady, relaxed);
}
