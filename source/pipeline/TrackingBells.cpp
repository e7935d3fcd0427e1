#include "pipeline/TrackingBells.h"

#include <algorithm>

#include "dsp/Decibels.h"

void TrackingBells::prepare (const juce::dsp::ProcessSpec& oversampledSpec) noexcept
{
    jassert (oversampledSpec.sampleRate > 0.0);
    oversampledSampleRate = oversampledSpec.sampleRate;
    inverseOversampledRate = 1.0 / oversampledSampleRate;
    reset();
}

void TrackingBells::reset() noexcept
{
    dipBellLow.design (100.0f, 0.0f, 0.71f, oversampledSampleRate);
    dipBellHigh.design (100.0f, 0.0f, 0.71f, oversampledSampleRate);
    emphasisBell.design (100.0f, 1.0f, 0.71f, oversampledSampleRate);
    deemphasisBell.design (100.0f, -1.0f, 0.71f, oversampledSampleRate);
    resetStates();
    lastTrackedFrequency = lastPeakFrequency = -1.0f;

    // What the last design left behind shapes the next one: the anchors of the exponentials.
    dipExp.reset();
    emphasisExp.reset();
}

void TrackingBells::recompute (float trackedFrequency, float peakFrequency, const Settings& settings) noexcept
{
    if (trackedFrequency == lastTrackedFrequency && peakFrequency == lastPeakFrequency && settings == lastSettings)
        return;

    lastTrackedFrequency = trackedFrequency;
    lastPeakFrequency = peakFrequency;
    lastSettings = settings;

    // 1 on the detected peak, 0 at 50 % away or more. A peak interpolated to 0 Hz or below
    // (possible only from pathological magnitudes) counts as far away.
    trackingWeight = peakFrequency > 0.0f
                       ? 1.0f - std::min (2.0f * std::abs (trackedFrequency - peakFrequency) / peakFrequency, 1.0f)
                       : 0.0f;

    dipGainDb = (settings.dynamicsGainDb * 0.08f + 1.0f) * settings.depthAttenuationDb * trackingWeight;

    const float spread = dipSpreadPercent * 0.01f;
    dipFrequencyLow = (1.0f - spread) * trackedFrequency;
    dipFrequencyHigh = (1.0f + spread) * trackedFrequency;

    // Runs every base-rate sample: the two dips share their gain and Q, the emphasis pair
    // its centre and Q, and -X dB is the reciprocal amplitude of +X dB. The gains drift by
    // tiny steps from one sample to the next, which NearbyExp turns into a few multiplies.
    constexpr double nepersPer40Decibels = 0.025 * 2.302585092994046; // A = 10^(dB / 40) = e^(dB x this)
    const auto dipAmplitudes = dipExp.evaluate ((double) dipGainDb * nepersPer40Decibels);
    const double dipAmplitude = dipAmplitudes.value;
    const double inverseDipAmplitude = dipAmplitudes.reciprocal;
    if (settings.peakQ != inverseDipQFor)
    {
        inverseDipQFor = settings.peakQ;
        inverseDipQ = 1.0 / (double) settings.peakQ;
    }

    dipBellLow.design (dipAmplitude, inverseDipAmplitude, BellFilter::warpedFrequencyPerRate (dipFrequencyLow, inverseOversampledRate), inverseDipQ);
    dipBellHigh.design (dipAmplitude, inverseDipAmplitude, BellFilter::warpedFrequencyPerRate (dipFrequencyHigh, inverseOversampledRate), inverseDipQ);

    constexpr double inverseEmphasisQ = 1.0 / (double) emphasisQ;
    const auto emphasisAmplitudes = emphasisExp.evaluate ((double) (trackingWeight * emphasisGainDb) * nepersPer40Decibels);
    const double emphasisAmplitude = emphasisAmplitudes.value;
    const double inverseEmphasisAmplitude = emphasisAmplitudes.reciprocal;
    const double emphasisWarped = BellFilter::warpedFrequencyPerRate (trackedFrequency, inverseOversampledRate);
    emphasisBell.design (emphasisAmplitude, inverseEmphasisAmplitude, emphasisWarped, inverseEmphasisQ);
    deemphasisBell.design (inverseEmphasisAmplitude, emphasisAmplitude, emphasisWarped, inverseEmphasisQ);
}
