#include "pipeline/TrackingBells.h"

#include <algorithm>
#include <cstring>

#include "dsp/Decibels.h"

void TrackingBells::prepare (const juce::dsp::ProcessSpec& oversampledSpec, double baseSampleRate) noexcept
{
    jassert (oversampledSpec.sampleRate > 0.0);
    oversampledSampleRate = oversampledSpec.sampleRate;
    inverseOversampledRate = 1.0 / oversampledSampleRate;
    designInterval = designIntervalFor (baseSampleRate);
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
    anchorSteps = steps();
    havePrevious = false;

    // What the last design left behind shapes the next one: the anchors of the exponentials.
    dipExp.reset();
    emphasisExp.reset();
}

void TrackingBells::designSlice (const Inputs* inputs, int count, Steps* out) noexcept
{
    int anchor = -1; // the last exactly designed sample; -1 is the previous slice's last
    int pieceBefore = weightPiece (previousInputs);

    for (int i = 0; i < count; ++i)
    {
        const Inputs& in = inputs[i];
        const bool first = i == 0 && ! havePrevious;
        const Inputs& before = i > 0 ? inputs[i - 1] : previousInputs;
        const int piece = weightPiece (in);

        // Written so that a NaN anywhere counts as a jump.
        const bool jump = first || ! (in.peakFrequency == before.peakFrequency) || ! (in.settings == before.settings)
                       || piece != pieceBefore;
        pieceBefore = piece;

        if (jump)
        {
            if (anchor < i - 1)
            {
                recompute (before);
                interpolate (out, anchor, i - 1, steps());
            }

            recompute (in);
            out[i] = anchorSteps = steps();
            anchor = i;
        }
        else if (i - anchor >= designInterval || i == count - 1)
        {
            recompute (in);
            interpolate (out, anchor, i, steps());
            anchor = i;
        }
    }

    if (count > 0)
    {
        previousInputs = inputs[count - 1];
        havePrevious = true;
    }
}

void TrackingBells::interpolate (Steps* out, int from, int to, const Steps& end) noexcept
{
    constexpr int numValues = (int) (sizeof (Steps) / sizeof (double));
    static_assert (sizeof (Steps) == numValues * sizeof (double), "Steps holds doubles only");

    // Local copies: the steps written below cannot then alias them, so the loop becomes
    // vector code.
    double a[numValues], slope[numValues];
    std::memcpy (a, &anchorSteps, sizeof a);
    const auto* b = reinterpret_cast<const double*> (&end);
    const double inverseLength = 1.0 / (double) (to - from);
    for (int v = 0; v < numValues; ++v)
        slope[v] = (b[v] - a[v]) * inverseLength;

    for (int j = from + 1; j < to; ++j)
    {
        auto* s = reinterpret_cast<double*> (out + j);
        const double t = (double) (j - from);
        for (int v = 0; v < numValues; ++v)
            s[v] = a[v] + slope[v] * t;
    }

    out[to] = anchorSteps = end;
}

void TrackingBells::recompute (float trackedFrequency, float peakFrequency, const Settings& settings) noexcept
{
    if (trackedFrequency == lastTrackedFrequency && peakFrequency == lastPeakFrequency && settings == lastSettings)
        return;

    lastTrackedFrequency = trackedFrequency;
    lastPeakFrequency = peakFrequency;
    lastSettings = settings;

    follow (trackedFrequency, peakFrequency, settings);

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
