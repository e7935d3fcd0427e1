#pragma once

#include <array>
#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Biquad.h"
#include "dsp/LatencyBudget.h"
#include "dsp/SampleDelay.h"
#include "pipeline/BlockControls.h"
#include "pipeline/DisplayCurves.h"
#include "pipeline/DynamicsDetector.h"
#include "pipeline/HarmonicSaturator.h"
#include "pipeline/KeyPresence.h"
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

    The work runs in slices of a few dozen base-rate samples, in passes: first the control
    path (tracker, bell designs, look-ahead, dynamics, display), which never depends on the
    audio path, then the audio path stage group by stage group, each with the bell designs
    its samples had. Every state sees the same values in the same order as in one
    sample-by-sample loop; what changes is that no long chain of dependent operations ties
    one sample to the next, so the processor overlaps samples and the saturator runs as
    vector code.
*/
class LowBandChain
{
public:
    /** What the control path (tracker, detector, key presence) listens to: the low band of the
        main mid, or of the key's mid, before and after up-sampling. */
    struct ControlSignal
    {
        const float* baseRate = nullptr;
        const float* oversampled = nullptr;
    };

    /** What sets the low-latency chain apart; the defaults are the linear-phase chain's. */
    struct Options
    {
        int analysisFrameSamples = 0;     // the tracker's frame; 0: the whole transform
        float enrichmentLowPassHz = 0.0f; // low-passes what the saturator adds; 0: left to the band split's post filter
    };

    /** From the host spec, at the base rate; the chain itself runs oversamplingFactor times faster.
        The budget's look-ahead and protection delays set the chain's own. */
    void prepare (const juce::dsp::ProcessSpec& spec, int oversamplingFactor, const LatencyBudget& budget,
                  Options options);
    void prepare (const juce::dsp::ProcessSpec& spec, int oversamplingFactor, const LatencyBudget& budget);

    /** Forgets all past audio: every stage back to where preparation left it. */
    void reset() noexcept;

    /** Takes over from the other mode's chain, which ran until now while this one stood still:
        the tracker carries on from the other's, every audio state starts from silence. */
    void continueFrom (const LowBandChain& other) noexcept;

    /** Runs the chain in place on `oversampled` (numBaseSamples x factor samples).

        `control` feeds the tracker and the detector: the main low band itself (the same
        pointers: `oversampled` before any change, and the base-rate band it came from) or a
        key's. With controls.keyInput the dips also follow the key's presence. At or below
        -100 dB `levelDb` marks the block as silent and all filter states are kept at zero.
    */
    void process (float* oversampled, ControlSignal control, int numBaseSamples, float levelDb,
                  const BlockControls& controls) noexcept;

    /** Whether a display shows the dip curve. Only then are its curves refreshed: nothing
        else reads them, and without a reader they would cost the audio thread every 20 ms.
        Until the first refresh after a display opens the curves read as not ready. */
    void setCurvesShown (bool shown) noexcept
    {
        curvesShown = shown;
        if (! shown)
            curvesReady = 0;
    }

    /** Copies what the editor and tools read into `published`. */
    void publish (PublishedValues& published) const noexcept;

    const PeakTracker& getTracker() const noexcept  { return tracker; }
    const TrackingBells& getBells() const noexcept          { return bells; }
    const DynamicsDetector& getDynamics() const noexcept    { return dynamics; }
    const HarmonicSaturator& getSaturator() const noexcept  { return saturator; }
    const ProtectionCrossfade& getProtection() const noexcept { return protection; }
    const DisplayCurves& getCurves() const noexcept         { return curves; }
    const KeyPresence& getKeyPresence() const noexcept      { return keyPresence; }
    const PreciseBiquad& getDcBlocker() const noexcept      { return dcBlocker; }

private:
    static constexpr int sliceBaseSamples = 64;
    static constexpr int maxSliceSamples = 2 * sliceBaseSamples;

    template <bool ownSignal>
    void followControls (const float* oversampled, ControlSignal control, int numBaseSamples,
                         const BlockControls& controls) noexcept;
    void runDipsAndEmphasis (int numSamples, bool silent) noexcept;
    template <bool lowPassEnrichment>
    void runDeemphasisAndMix (float* oversampled, int numSamples, bool silent, float enrichment) noexcept;

    /** A stage's output y at sample n, checked: beyond the limit the guard fires, the stage
        starts again from rest and the sample is 0. On silence the stage is cleared after
        every sample. */
    template <typename Stage>
    float guardStage (float y, float limit, Stage& stage, int n, bool silent) noexcept
    {
        // Written so that NaN fails the test too: a non-finite value is an overflow.
        if (! (std::abs (y) <= limit))
        {
            tripped[(size_t) n] = 1;
            stage.reset();
            return 0.0f;
        }

        if (silent)
            stage.reset();
        return y;
    }

    PeakTracker tracker;
    TrackingBells bells;
    HarmonicSaturator saturator;
    DynamicsDetector dynamics;
    ProtectionCrossfade protection;
    DisplayCurves curves;
    KeyPresence keyPresence;
    PreciseBiquad dcBlocker; // 12.3 Hz at the oversampled rate: too close to DC for float
    std::array<Biquad, 2> enrichmentLowPass; // Butterworth, 4th order, when the options ask for it
    bool lowPassEnrichment = false;
    SampleDelay lookAheadDelay;
    SampleDelay controlLookAheadDelay; // a key, delayed as the audio is; the main band has its own look-ahead
    bool controlWasOwnSignal = true;

    // One slice's worth of intermediate signals, indexed by oversampled sample.
    using BellSteps = TrackingBells::Steps;
    std::array<TrackingBells::Inputs, sliceBaseSamples> bellInputs {}; // per base-rate sample
    std::array<BellSteps, sliceBaseSamples> designs {};   // per base-rate sample
    std::array<float, maxSliceSamples> lookAhead {};      // y0: the delayed, unprocessed low band
    std::array<float, maxSliceSamples> dipped {};         // after both dips
    std::array<float, maxSliceSamples> shaped {};         // emphasised, then saturated in place
    std::array<float, maxSliceSamples> scratch {};
    std::array<std::uint8_t, maxSliceSamples> tripped {}; // 1 where a guard fired

    int oversamplingFactor = 1;
    int factorShift = 0;
    int dynamicsIntervalSamples = 10;
    int dynamicsCounter = 0;
    int curvesReady = 0; // 1 once the curves hold a first refresh
    bool curvesShown = true;
};
