#include "pipeline/LowBandChain.h"

void LowBandChain::prepare (const juce::dsp::ProcessSpec& spec, int factor, const LatencyBudget& budget)
{
    prepare (spec, factor, budget, Options {});
}

void LowBandChain::prepare (const juce::dsp::ProcessSpec& spec, int factor, const LatencyBudget& budget, Options options)
{
    jassert (factor == 1 || factor == 2);
    oversamplingFactor = factor;
    factorShift = factor > 1 ? 1 : 0;
    const double oversampledSampleRate = spec.sampleRate * factor;
    const juce::dsp::ProcessSpec oversampledSpec { oversampledSampleRate, spec.maximumBlockSize * (juce::uint32) factor, 1 };

    tracker.prepare (spec, options.analysisFrameSamples);
    bells.prepare (oversampledSpec, spec.sampleRate);
    saturator.prepare (oversampledSpec);
    dynamics.prepare (spec);
    keyPresence.prepare (dynamics.getControlRate());
    protection.prepare (budget.xfadeRampSamples, budget.xfadeHoldSamples, juce::roundToInt (budget.xfadeDelaySamples));
    curves.prepare (oversampledSpec);

    dynamicsIntervalSamples = factor * 10;

    dcBlocker.setCoefficients (*juce::dsp::IIR::Coefficients<double>::makeHighPass (oversampledSampleRate, 12.3, 0.707));
    dcBlocker.reset();

    lowPassEnrichment = options.enrichmentLowPassHz > 0.0f;
    if (lowPassEnrichment)
    {
        // Two Butterworth sections with Qs 0.541 and 1.307: together a 4th-order Butterworth.
        const float qs[] = { 0.54119610f, 1.3065630f };
        for (size_t i = 0; i < enrichmentLowPass.size(); ++i)
        {
            enrichmentLowPass[i].setCoefficients (
                *juce::dsp::IIR::Coefficients<float>::makeLowPass (oversampledSampleRate, options.enrichmentLowPassHz, qs[i]));
            enrichmentLowPass[i].reset();
        }
    }

    lookAheadDelay.prepare (1, (int) budget.totalLatencySamples * factor + 1024);
    lookAheadDelay.setDelay (juce::roundToInt (budget.analysisDelayOversampled));
    controlLookAheadDelay.prepare (1, (int) budget.totalLatencySamples * factor + 1024);
    controlLookAheadDelay.setDelay (lookAheadDelay.getDelay());
}

void LowBandChain::reset() noexcept
{
    tracker.reset();
    bells.reset();
    saturator.reset();
    dynamics.reset();
    protection.reset();
    dcBlocker.reset();
    for (auto& section : enrichmentLowPass)
        section.reset();
    lookAheadDelay.reset();
    controlLookAheadDelay.reset();
    keyPresence.reset();
    dynamicsCounter = 0;
}

void LowBandChain::process (float* samples, ControlSignal control, int numBaseSamples, float levelDb,
                            const BlockControls& controls) noexcept
{
    const bool silent = ! (levelDb > -100.0f);

    // The main low band as its own control signal already has its look-ahead; a key needs one
    // of its own, which starts from silence whenever the key takes over.
    const bool ownSignal = control.oversampled == samples;
    if (! ownSignal && controlWasOwnSignal)
        controlLookAheadDelay.reset();
    controlWasOwnSignal = ownSignal;

    for (int start = 0; start < numBaseSamples; start += sliceBaseSamples)
    {
        const int count = std::min (sliceBaseSamples, numBaseSamples - start);
        const int numSamples = count << factorShift;
        float* slice = samples + (start << factorShift);

        const int offset = start << factorShift;
        const ControlSignal controlSlice { control.baseRate + start, control.oversampled + offset };
        if (ownSignal)
            followControls<true> (slice, controlSlice, count, controls);
        else
            followControls<false> (slice, controlSlice, count, controls);
        runDipsAndEmphasis (numSamples, silent);
        saturator.process (shaped.data(), scratch.data(), numSamples, HarmonicSaturator::evenHarmonicGain());
        if (lowPassEnrichment)
            runDeemphasisAndMix<true> (slice, numSamples, silent, controls.enrichmentAmount);
        else
            runDeemphasisAndMix<false> (slice, numSamples, silent, controls.enrichmentAmount);
    }
}

template <bool ownSignal>
void LowBandChain::followControls (const float* oversampled, ControlSignal control, int numBaseSamples,
                                   const BlockControls& controls) noexcept
{
    lookAheadDelay.process (0, oversampled, lookAhead.data(), numBaseSamples << factorShift);

    for (int i = 0; i < numBaseSamples; ++i)
    {
        // The tracker steps once per base-rate sample; the bells are designed once the slice's
        // inputs are known (below).
        tracker.pushSample (control.baseRate[i]);
        auto& inputs = bellInputs[(size_t) i];
        inputs = { tracker.getTrackedFrequency(), tracker.getPeakFrequency(),
                   { controls.depthAttenuationDb * keyPresence.getGain(), controls.peakQ, dynamics.getDynamicsGainDb() } };

        for (int n = i << factorShift; n < (i + 1) << factorShift; ++n)
        {
            const float y0 = lookAhead[(size_t) n];
            const float c0 = ownSignal ? y0 : controlLookAheadDelay.process (0, control.oversampled[n]);

            // The detector hears the look-ahead control signal, which no filter state touches,
            // so its ticks land exactly where they would inside the audio path.
            if (++dynamicsCounter >= dynamicsIntervalSamples)
            {
                dynamics.tick (c0);
                keyPresence.tick (c0, controls.keyInput);
                dynamicsCounter = 0;
            }

            if (curves.countSample() && curvesShown)
            {
                // Only the display reads where the bells are between designs.
                bells.follow (inputs.trackedFrequency, inputs.peakFrequency, inputs.settings);
                curves.refresh (bells.getDepthAttenuationGain(), controls.peakQ, bells.getDipFrequencyLow(),
                                bells.getDipFrequencyHigh());
                curvesReady = 1;
            }
        }
    }

    bells.designSlice (bellInputs.data(), numBaseSamples, designs.data());

    // The readers answer for the slice's last sample, whatever the display read last.
    if (numBaseSamples > 0)
    {
        const auto& last = bellInputs[(size_t) numBaseSamples - 1];
        bells.follow (last.trackedFrequency, last.peakFrequency, last.settings);
    }
}

namespace
{
/** Runs three stages in series over numSamples samples, skewed by a sample per stage: each
    pass of the loop takes the first stage one sample on, the second to the sample before and
    the third to the one before that. A sample's way through all three is a long chain of
    dependent steps; skewed, the three chains of one pass depend only on the pass before, so
    the processor runs them side by side. `first (n)` and `second (x, n)` return what they
    hand on; `third (x, n)` ends the chain. */
template <typename First, typename Second, typename Third>
void runSkewed (int numSamples, First&& first, Second&& second, Third&& third)
{
    float afterFirst = 0.0f, afterSecond = 0.0f;
    for (int n = 0; n < numSamples + 2; ++n)
    {
        if (n >= 2)
            third (afterSecond, n - 2);
        if (n >= 1 && n <= numSamples)
            afterSecond = second (afterFirst, n - 1);
        if (n < numSamples)
            afterFirst = first (n);
    }
}

/** Hands the states a local copy ran on back to the filter that keeps its design. */
void keepStates (const BellFilter& from, BellFilter& to) noexcept
{
    to.ic1eq = from.ic1eq;
    to.ic2eq = from.ic2eq;
}
} // namespace

void LowBandChain::runDipsAndEmphasis (int numSamples, bool silent) noexcept
{
    // Local copies keep the three filters' states in registers through the loop.
    BellFilter dipLow = bells.dipBellLow, dipHigh = bells.dipBellHigh, emphasis = bells.emphasisBell;

    // Each filter runs over the samples in order with its own state, exactly as in a loop
    // that takes one sample through all three; silence clears every state after each sample.
    // The arrays are reached through locals: a guard's byte store may alias any member, and
    // through `this` every sample would load their addresses again.
    std::fill (tripped.begin(), tripped.begin() + numSamples, std::uint8_t { 0 });
    if (numSamples <= 0)
        return;

    const BellSteps* steps = designs.data();
    const int shift = factorShift;
    const float* input = lookAhead.data();
    float* dippedOut = dipped.data();
    float* shapedOut = shaped.data();
    std::uint8_t* guardFired = tripped.data();

    const auto runEmphasis = [&] (float x, int n)
    {
        shapedOut[n] = guardStage (emphasis.process (x, steps[n >> shift].emphasis), 3.0f, emphasis, n, silent);
    };

    // The two dips share a vector, the low one a sample ahead of the high one, and the
    // emphasis follows a sample behind: each pass takes the low dip to sample n, the high one
    // to n - 1 and the emphasis to n - 2, three chains that depend only on the pass before.
    float low = guardStage (dipLow.process (input[0], steps[0].dipLow), 1.0f, dipLow, 0, silent);
    float high = 0.0f;
    BellPair dips (dipLow, dipHigh);

    for (int n = 1; n < numSamples; ++n)
    {
        if (n >= 2)
            runEmphasis (high, n - 2);

        const auto y = dips.process (BellPair::Lanes { (double) input[n], (double) low },
                                     steps[n >> shift].dipLow, steps[(n - 1) >> shift].dipHigh);

        // Each lane's guard, as guardStage does it for one filter.
        low = (float) y[0];
        high = (float) y[1];
        if (! (std::abs (low) <= 1.0f))
        {
            guardFired[n] = 1;
            dips.resetLane (0);
            low = 0.0f;
        }
        if (! (std::abs (high) <= 1.0f))
        {
            guardFired[n - 1] = 1;
            dips.resetLane (1);
            high = 0.0f;
        }

        if (silent)
            dips.reset();

        dippedOut[n - 1] = high;
    }

    dips.keepStates (dipLow, dipHigh);

    // The high dip's last sample, and the emphasis's last two.
    if (numSamples >= 2)
        runEmphasis (high, numSamples - 2);
    high = dippedOut[numSamples - 1] = guardStage (dipHigh.process (low, steps[(numSamples - 1) >> shift].dipHigh), 1.0f,
                                                   dipHigh, numSamples - 1, silent);
    runEmphasis (high, numSamples - 1);

    keepStates (dipLow, bells.dipBellLow);
    keepStates (dipHigh, bells.dipBellHigh);
    keepStates (emphasis, bells.emphasisBell);
}

template <bool lowPassEnrichment>
void LowBandChain::runDeemphasisAndMix (float* samples, int numSamples, bool silent, float enrichment) noexcept
{
    BellFilter deemphasis = bells.deemphasisBell;
    PreciseBiquad blocker = dcBlocker;
    auto lowPass = enrichmentLowPass;
    const float dryShare = 1.0f - enrichment;

    // Through locals, as in the dips' pass.
    const BellSteps* steps = designs.data();
    const int shift = factorShift;
    const float* saturated = shaped.data();
    const float* dry = dipped.data();
    std::uint8_t* guardFired = tripped.data();

    const auto runDeemphasis = [&] (int n)
    {
        return guardStage (deemphasis.process (saturated[n], steps[n >> shift].deemphasis), 1.0f, deemphasis, n, silent);
    };
    const auto runBlocker = [&] (float x, int n)
    {
        return guardStage (blocker.processSample (x), 1.0f, blocker, n, silent);
    };
    const auto mix = [&] (float enriched, int n)
    {
        if constexpr (lowPassEnrichment)
        {
            // Only what the saturator changes is low-passed, so the minimum-phase filter's
            // phase never meets the dipped note it is mixed with.
            float added = lowPass[1].processSample (lowPass[0].processSample (enriched - dry[n]));
            if (! (std::abs (added) <= 2.0f))
            {
                guardFired[n] = 1;
                lowPass[0].reset();
                lowPass[1].reset();
                added = 0.0f;
            }

            if (silent)
                lowPass[0].reset(), lowPass[1].reset();

            samples[n] = dry[n] + added * enrichment;
        }
        else
        {
            samples[n] = enriched * enrichment + dry[n] * dryShare;
        }
    };

    runSkewed (numSamples, runDeemphasis, runBlocker, mix);

    // Every guard of the slice has run: a sample whose guard fired starts a protective fade.
    protection.process (samples, lookAhead.data(), guardFired, samples, numSamples);

    keepStates (deemphasis, bells.deemphasisBell);
    dcBlocker.s1 = blocker.s1;
    dcBlocker.s2 = blocker.s2;
    if constexpr (lowPassEnrichment)
        enrichmentLowPass = lowPass;
}

void LowBandChain::continueFrom (const LowBandChain& other) noexcept
{
    tracker.continueFrom (other.tracker);
    bells.resetStates();
    dcBlocker.reset();
    for (auto& section : enrichmentLowPass)
        section.reset();
    lookAheadDelay.reset();
    controlLookAheadDelay.reset();
    protection.reset();
    dynamicsCounter = 0;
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
