#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/LatencyBudget.h"
#include "dsp/SampleDelay.h"
#include "pipeline/BlockControls.h"
#include "pipeline/DisplayCurves.h"
#include "pipeline/DynamicsDetector.h"
#include "pipeline/HarmonicSaturator.h"
#include "pipeline/ProtectionCrossfade.h"
#include "pipeline/PublishedValues.h"
#include "pipeline/PeakTracker.h"
#include "pipeline/TrackingBells.h"

/** What happens to the oversampled low band, one sample at a time.

    Look-ahead (so the bells act on the audio their analysis frame described), the two
    dips, the +12 dB emphasis, the level-normalised saturator, the de-emphasis and a DC
    blocker, mixed by "enrichment" with the dipped signal. Every filter is guarded: an
    overflow (or a non-finite value) zeroes the sample, clears that filter and fades to the
    unprocessed low band before the damage reaches the output.
*/
class LowBandChain
{
public:
    void prepare (double sampleRate, int oversamplingFactor, const LatencyBudget& budget);

    /** Runs the chain in place on `oversampled` (numBaseSamples x factor samples).

        `baseRateLowBand` is the same low band before up-sampling, which feeds the tracker;
        at or below -100 dB `levelDb` marks the block as silent and all filter states are
        kept at zero.
    */
    void process (float* oversampled, const float* baseRateLowBand, int numBaseSamples, float levelDb,
                  const BlockControls& controls) noexcept;

    /** Copies what the editor and tools read into `published`. */
    void publish (PublishedValues& published) const noexcept;

    const PeakTracker& getTracker() const noexcept  { return tracker; }
    const TrackingBells& getBells() const noexcept          { return bells; }
    const DynamicsDetector& getDynamics() const noexcept    { return dynamics; }
    const HarmonicSaturator& getSaturator() const noexcept  { return saturator; }
    const ProtectionCrossfade& getProtection() const noexcept { return protection; }
    const DisplayCurves& getCurves() const noexcept         { return curves; }

private:
    void processSample (float& sample, bool silent, float evenHarmonicGain, const BlockControls& controls) noexcept;

    template <typename Stage>
    float guard (float y, float limit, Stage& stage) noexcept
    {
        // Written so that NaN fails the test too: a non-finite value is an overflow.
        if (std::abs (y) <= limit)
            return y;

        protection.trigger();
        stage.reset();
        return 0.0f;
    }

    void resetFilterStates() noexcept
    {
        bells.resetStates();
        dcBlocker.reset();
    }

    PeakTracker tracker;
    TrackingBells bells;
    HarmonicSaturator saturator;
    DynamicsDetector dynamics;
    ProtectionCrossfade protection;
    DisplayCurves curves;
    juce::dsp::IIR::Filter<float> dcBlocker;
    SampleDelay lookAheadDelay;

    int oversamplingFactor = 1;
    int dynamicsIntervalSamples = 10;
    int dynamicsCounter = 0;
    int curvesReady = 0; // 1 once the curves hold a first refresh
};
