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
                            const ParameterState& parameters) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    const bool silent = ! (levelDb > -100.0f);
    const float evenHarmonicGain = HarmonicSaturator::evenHarmonicGain();
    const float dryShare = 1.0f - parameters.enrichmentAmount.load (relaxed);
    const int numSamples = numBaseSamples * oversamplingFactor;

    for (int n = 0; n < numSamples; ++n)
    {
        if (n % oversamplingFactor == 0)
        {
            tracker.pushSample (baseRateLowBand[n / oversamplingFactor]);
            bells.recompute (tracker.getTrackedFrequency(), tracker.getPeakFrequency(),
                             { parameters.depthAttenuationDb.load (relaxed), parameters.peakQ.load (relaxed),
                               dynamics.getDynamicsGainDb() });
        }

        const float y0 = lookAheadDelay.process (0, samples[n]);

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

        const float out = enriched * parameters.enrichmentAmount.load (relaxed) + dipped * dryShare;

        if (silent)
            resetFilterStates();

        samples[n] = protection.process (out, y0);

        if (curves.countSample())
        {
            curves.refresh (bells.getDepthAttenuationGain(), parameters.peakQ.load (relaxed),
                            bells.getDipFrequencyLow(), bells.getDipFrequencyHigh());
            curvesReady = 1;
        }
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
