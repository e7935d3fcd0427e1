#include "pipeline/TrackingBells.h"

#include <algorithm>

#include "dsp/Decibels.h"

void TrackingBells::prepare (double newOversampledSampleRate) noexcept
{
    oversampledSampleRate = newOversampledSampleRate;

    dipBellLow.design (100.0f, 0.0f, 0.71f, oversampledSampleRate);
    dipBellHigh.design (100.0f, 0.0f, 0.71f, oversampledSampleRate);
    emphasisBell.design (100.0f, 1.0f, 0.71f, oversampledSampleRate);
    deemphasisBell.design (100.0f, -1.0f, 0.71f, oversampledSampleRate);
    resetStates();
    lastTrackedFrequency = lastPeakFrequency = -1.0f;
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

    const float dipGainDb = (settings.dynamicsGainDb * 0.08f + 1.0f) * settings.depthAttenuationDb * trackingWeight;
    depthAttenuationGain = Decibels::toGain (dipGainDb);

    const float spread = dipSpreadPercent * 0.01f;
    dipFrequencyLow = (1.0f - spread) * trackedFrequency;
    dipFrequencyHigh = (1.0f + spread) * trackedFrequency;

    // Runs every base-rate sample: the two dips share their gain, the emphasis pair its
    // centre, and -X dB is the reciprocal amplitude of +X dB.
    const double dipAmplitude = BellFilter::amplitudeFor (dipGainDb);
    dipBellLow.design (dipAmplitude, BellFilter::warpedFrequency (dipFrequencyLow, oversampledSampleRate), settings.peakQ);
    dipBellHigh.design (dipAmplitude, BellFilter::warpedFrequency (dipFrequencyHigh, oversampledSampleRate), settings.peakQ);

    const double emphasisAmplitude = BellFilter::amplitudeFor (trackingWeight * emphasisGainDb);
    const double emphasisWarped = BellFilter::warpedFrequency (trackedFrequency, oversampledSampleRate);
    emphasisBell.design (emphasisAmplitude, emphasisWarped, emphasisQ);
    deemphasisBell.design (1.0 / emphasisAmplitude, emphasisWarped, emphasisQ);
}
