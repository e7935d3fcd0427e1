#pragma once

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

    /** Designs all four at 100 Hz (dips flat, emphasis +-1 dB) and clears their states. */
    void prepare (const juce::dsp::ProcessSpec& oversampledSpec) noexcept;

    /** Back to where preparation leaves them: designed at 100 Hz, states cleared. */
    void reset() noexcept;

    /** Re-designs all four for the current frequencies; the states run on. */
    void recompute (float trackedFrequency, float peakFrequency, const Settings& settings) noexcept;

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
    float inverseDipQFor = -1.0f; // the Q whose reciprocal inverseDipQ holds
    double inverseDipQ = 1.0;
    NearbyExp dipExp, emphasisExp; // the amplitudes and their reciprocals

    // The inputs of the last design: once a note has settled nothing changes, and the same
    // inputs give the same coefficients, so the design is skipped.
    float lastTrackedFrequency = -1.0f, lastPeakFrequency = -1.0f;
    Settings lastSettings;
    float trackingWeight = 1.0f;
    float dipGainDb = 0.0f;
    float dipFrequencyLow = 100.0f;
    float dipFrequencyHigh = 100.0f;
};
