#pragma once

#include <algorithm>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Decibels.h"
#include "dsp/NearbyExp.h"
#include "pipeline/BellFilter.h"

/** The four bells that follow the tracked frequency.

    Two dips 12.2 % either side of the tracked component cut what masks it; the emphasis
    pair lifts the component by 12 dB in front of the saturator and takes it back after,
    so the harmonics grow mostly from the tracked note. All four fade out as the smoothed
    frequency drifts away from the detected peak (trackingWeight), so a glide never cuts
    the wrong place.
*/
class TrackingBells
{
public:
    struct Settings
    {
        float depthAttenuationDb = 0.0f; // minus the "Depth" value
        float peakQ = 0.71f;
        float dynamicsGainDb = 0.0f;      // each dB deepens the dips by 8 %

        bool operator== (const Settings& other) const noexcept
        {
            return depthAttenuationDb == other.depthAttenuationDb && peakQ == other.peakQ
                && dynamicsGainDb == other.dynamicsGainDb;
        }
    };

    /** What one base-rate sample's designs are made from. */
    struct Inputs
    {
        float trackedFrequency = 100.0f, peakFrequency = 100.0f;
        Settings settings;
    };

    /** What the per-sample filter steps read of the four designs. */
    struct Steps
    {
        BellFilter::Step dipLow, dipHigh, emphasis, deemphasis;
    };

    /** Designs all four at 100 Hz (dips flat, emphasis +-1 dB) and clears their states.
        The filters run at the oversampled rate; designSlice's inputs come at the base rate. */
    void prepare (const juce::dsp::ProcessSpec& oversampledSpec, double baseSampleRate) noexcept;

    /** Back to where preparation leaves them: designed at 100 Hz, states cleared. */
    void reset() noexcept;

    /** Re-designs all four for the current frequencies; the states run on. */
    void recompute (float trackedFrequency, float peakFrequency, const Settings& settings) noexcept;
    void recompute (const Inputs& in) noexcept { recompute (in.trackedFrequency, in.peakFrequency, in.settings); }

    /** Updates only what the readers below return (tracking weight, dip gain and centres),
        which costs a few float operations; the designs are left as they are. Inline: the
        chain's control loop calls it every base-rate sample. */
    void follow (float trackedFrequency, float peakFrequency, const Settings& settings) noexcept
    {
        // 1 on the detected peak, 0 at 50 % away or more. A peak interpolated to 0 Hz or below
        // (possible only from pathological magnitudes) counts as far away.
        trackingWeight = peakFrequency > 0.0f
                           ? 1.0f - std::min (2.0f * std::abs (trackedFrequency - peakFrequency) / peakFrequency, 1.0f)
                           : 0.0f;

        dipGainDb = (settings.dynamicsGainDb * 0.08f + 1.0f) * settings.depthAttenuationDb * trackingWeight;

        const float spread = dipSpreadPercent * 0.01f;
        dipFrequencyLow = (1.0f - spread) * trackedFrequency;
        dipFrequencyHigh = (1.0f + spread) * trackedFrequency;
    }

    /** The steps of `count` consecutive base-rate samples, designed exactly only every
        getDesignInterval() samples and interpolated linearly in between.

        The tracked frequency glides smoothly (its logarithm is twice smoothed), so between
        two exact designs a straight line stays close to the coefficients' curve: on the
        fastest glide the tracker makes, the designs' c1, a2 and a3 stay within 1e-5 of
        their exact per-sample values (relative) and the output's weights within 3e-6, and a
        tone through the dips and the emphasis differs from the exactly designed path by less
        than -110 dB (rms). Whatever jumps instead of gliding starts a new line: a new detected peak, new settings (the
        dynamics gain and the key presence move in steps) or the tracking weight's corners
        (the tracked frequency crossing the peak, or the weight reaching zero). The samples
        either side of a jump are designed exactly. Leaves the bells designed for the last
        sample. */
    void designSlice (const Inputs* inputs, int count, Steps* steps) noexcept;

    /** Base-rate samples between exact designs: 8 up to 120 kHz, 12 up to 240 kHz, 16 above.
        Above 60 kHz these are shorter times than at 48 kHz: measured on the tracker's fastest
        glide with the dynamics gain holding still (its steps design every bell anew), the
        bound above needs them there, with a few decibels to spare. */
    static int designIntervalFor (double baseSampleRate) noexcept
    {
        return baseSampleRate > 240000.0 ? 16 : (baseSampleRate > 120000.0 ? 12 : 8);
    }

    int getDesignInterval() const noexcept { return designInterval; }

    Steps steps() const noexcept
    {
        return { dipBellLow.step(), dipBellHigh.step(), emphasisBell.step(), deemphasisBell.step() };
    }

    void resetStates() noexcept
    {
        dipBellLow.reset();
        dipBellHigh.reset();
        emphasisBell.reset();
        deemphasisBell.reset();
    }

    BellFilter dipBellLow, dipBellHigh, emphasisBell, deemphasisBell;

    float getTrackingWeight() const noexcept       { return trackingWeight; }
    /** The dips' current linear gain, for the display: worked out on demand, not per design. */
    float getDepthAttenuationGain() const noexcept { return Decibels::toGain (dipGainDb); }
    float getDipFrequencyLow() const noexcept      { return dipFrequencyLow; }
    float getDipFrequencyHigh() const noexcept     { return dipFrequencyHigh; }

    static constexpr float dipSpreadPercent = 12.2f;
    static constexpr float emphasisGainDb = 12.0f;
    static constexpr float emphasisQ = 2.82f;

private:
    double oversampledSampleRate = 88200.0;
    double inverseOversampledRate = 1.0 / 88200.0;
    int designInterval = 8;
    float inverseDipQFor = -1.0f; // the Q whose reciprocal inverseDipQ holds
    double inverseDipQ = 1.0;
    NearbyExp dipExp, emphasisExp; // the amplitudes and their reciprocals

    /** Writes steps[from + 1 .. to], a straight line from anchorSteps to `end`, ending exactly on it. */
    void interpolate (Steps* steps, int from, int to, const Steps& end) noexcept;

    /** Which straight piece of the tracking weight a sample's inputs fall on. */
    static int weightPiece (const Inputs& in) noexcept
    {
        const float distance = 2.0f * std::abs (in.trackedFrequency - in.peakFrequency);
        return (in.trackedFrequency > in.peakFrequency ? 1 : 0) + (distance >= in.peakFrequency ? 2 : 0);
    }

    Steps anchorSteps {};      // the last exactly designed sample's steps
    Inputs previousInputs {};  // the last sample of the previous slice
    bool havePrevious = false;

    // The inputs of the last design: once a note has settled nothing changes, and the same
    // inputs give the same coefficients, so the design is skipped.
    float lastTrackedFrequency = -1.0f, lastPeakFrequency = -1.0f;
    Settings lastSettings;
    float trackingWeight = 1.0f;
    float dipGainDb = 0.0f;
    float dipFrequencyLow = 100.0f;
    float dipFrequencyHigh = 100.0f;
};
