/*
 * Tests the low band both through the whole processor, via the Harness, and through its DC blocker
 * on its own. The processor tests cover the two dips placed around the tracked component,
 * harmonics added only when enrichment asks for them, flatness with Depth and enrichment at zero,
 * a click-free fade when the emphasis overflows, filter states cleared by silence, and recovery
 * from non-finite input. The blocker tests check its high-pass response and its sensitivity to
 * rounding at chain rates of 96, 176.4 and 192 kHz. Two local helpers measure a tone's amplitude
 * by a least-squares fit and the RMS difference of two signals in dB.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "support/SignalAnalysis.h"

using namespace Signals;

namespace
{
constexpr double rate = 44100.0;

// The bin width of a 2^order transform at 44.1 kHz, e.g. order 16 gives about 0.673 Hz.
double binHz (int order) { return rate / (double) (1 << order); }
} // namespace

TEST (LowBand, CutsTwoDipsAroundTheStrongestComponentAndLeavesTheRest)
{
    Harness h (rate, 512, 2);
    ASSERT_TRUE (h.primed);
    h.setParameter ("Depth", 12.0f);
    // With enrichment off, only the dips shape the low band.
    h.setParameter ("enrichment", 0.0f);

    const int length = 20 * (int) rate;
    auto mid = pinkNoise (length, 0.3f, 4);
    const auto tone = sine (90.0, rate, length, 0.3f);
    for (size_t i = 0; i < mid.size(); ++i)
        mid[i] += tone[i];

    const auto out = h.render ({ mid, mid });
    // The tracker must have locked onto the 90 Hz tone before the dips can be judged.
    EXPECT_NEAR (h.processor->getTrackedFrequency(), 90.0f, 1.0f);

    constexpr int order = 16;
    const auto response = SignalAnalysis::transferDb (mid, out[0], h.latency(), 4 * (size_t) rate, order);
    // With minimum true it returns the deepest dB in the band, the depth of a dip. With minimum
    // false it returns the largest deviation from 0 dB in either direction.
    auto band = [&] (double lo, double hi, bool minimum)
    {
        double value = minimum ? 1e9 : -1e9;
        // It starts at the first bin at or above lo, e.g. 77 Hz at order 16 gives bin 115.
        for (auto k = (size_t) std::ceil (lo / binHz (order)); (double) k * binHz (order) <= hi; ++k)
            value = minimum ? std::min (value, response[k]) : std::max (value, std::abs (response[k]));
        return value;
    };

    EXPECT_LT (band (77.0, 81.0, true), -6.0) << "lower dip near 79 Hz";
    EXPECT_LT (band (99.0, 103.0, true), -6.0) << "upper dip near 101 Hz";
    EXPECT_LT (band (20.0, 50.0, false), 1.0) << "untouched below 50 Hz";
    EXPECT_LT (band (200.0, 300.0, false), 1.0) << "untouched between 200 and 300 Hz";
}

TEST (LowBand, EnrichmentAddsHarmonicsOnlyWhenAskedFor)
{
    for (float enrichment : { 100.0f, 0.0f })
    {
        SCOPED_TRACE (enrichment);
        Harness h (rate, 512, 1);
        ASSERT_TRUE (h.primed);
        h.setParameter ("enrichment", enrichment);

        const int length = 6 * (int) rate;
        const auto out = h.renderMono (sine (60.0, rate, length, 0.4f));
        // Only the last 65536 samples (about 1.49 s) are read, well after the start.
        const size_t from = (size_t) length - 65536;
        const double fundamental = toneAmplitude (out, 60.0, rate, from, 65536);
        const double second = toneAmplitude (out, 120.0, rate, from, 65536) / fundamental;
        const double third = toneAmplitude (out, 180.0, rate, from, 65536) / fundamental;
        // 150 Hz is not a harmonic of 60 Hz, so its level serves as the floor.
        const double floor = toneAmplitude (out, 150.0, rate, from, 65536) / fundamental;

        if (enrichment > 0.0f)
        {
            // Each harmonic must stand at least 30 dB above that floor.
            EXPECT_GT (toDb (second), toDb (floor) + 30.0);
            EXPECT_GT (toDb (third), toDb (floor) + 30.0);
        }
        else
        {
            EXPECT_LT (toDb (second), -90.0);
            EXPECT_LT (toDb (third), -90.0);
        }
    }
}

TEST (LowBand, TransparentBelowThreeHundredHertzWithoutDepthOrEnrichment)
{
    Harness h (rate, 512, 2);
    ASSERT_TRUE (h.primed);
    h.setParameter ("Depth", 0.0f);
    h.setParameter ("enrichment", 0.0f);

    const int length = 6 * (int) rate;
    const auto input = pinkNoise (length, 0.3f, 9);
    const auto out = h.render ({ input, input });

    // Relative to the band above the split, so the slow make-up gain cancels out.
    constexpr int order = 15;
    const auto response = SignalAnalysis::transferDb (input, out[0], h.latency(), (size_t) rate, order);
    double reference = 0;
    int count = 0;
    // At order 15 the bins are about 1.346 Hz wide, so this averages roughly bins 742 to 1485.
    for (auto k = (size_t) (1000.0 / binHz (order)); (double) k * binHz (order) < 2000.0; ++k, ++count)
        reference += response[k];
    reference /= count;

    for (auto k = (size_t) (25.0 / binHz (order)); (double) k * binHz (order) < 300.0; ++k)
        ASSERT_NEAR (response[k] - reference, 0.0, 0.1) << (double) k * binHz (order) << " Hz";
    EXPECT_NEAR (reference, 0.0, 0.2);
}

TEST (LowBand, OverflowFadesToTheUnprocessedLowBandWithoutAClick)
{
    Harness h (rate, 512, 1);
    ASSERT_TRUE (h.primed);
    h.setParameter ("enrichment", 100.0f);

    // A quiet note the tracker locks onto, then the same note so loud that the +12 dB
    // emphasis overflows its guard.
    const int length = 6 * (int) rate;
    // The note is 0.2 until 3 s and then 1.8 (nine times louder).
    auto input = sine (100.0, rate, length, 0.2f);
    for (size_t i = (size_t) (3 * rate); i < input.size(); ++i)
        input[i] *= 9.0f;

    const auto out = h.renderMono (input);
    // At least one protection fade must have run.
    EXPECT_GT (h.processor->getProtectionFadeCount(), 0);

    double largestInputStep = 0, largestOutputStep = 0;
    for (size_t i = 1; i < input.size(); ++i)
    {
        largestInputStep = std::max (largestInputStep, (double) std::abs (input[i] - input[i - 1]));
        largestOutputStep = std::max (largestOutputStep, (double) std::abs (out[i] - out[i - 1]));
        ASSERT_TRUE (std::isfinite (out[i]));
    }
    // The steepest step in the output may be at most 1.5 times the input's.
    EXPECT_LT (largestOutputStep, 1.5 * largestInputStep);
}

TEST (LowBand, SilenceClearsEveryFilterState)
{
    Harness h (rate, 512, 2);
    ASSERT_TRUE (h.primed);
    const int length = 2 * (int) rate;
    const auto noise = pinkNoise (length, 0.3f);
    h.render ({ noise, noise });

    const std::vector<float> silence ((size_t) rate / 2, 0.0f);
    h.render ({ silence, silence });
    const auto& bells = h.processor->getLowBand().getBells();
    // All four bells' integrator states must be exactly zero, not merely small.
    for (const auto* bell : { &bells.dipBellLow, &bells.dipBellHigh, &bells.emphasisBell, &bells.deemphasisBell })
    {
        EXPECT_EQ (bell->ic1eq, 0.0);
        EXPECT_EQ (bell->ic2eq, 0.0);
    }
    EXPECT_EQ (h.processor->getLowBand().getDcBlocker().s1, 0.0);
    EXPECT_EQ (h.processor->getLowBand().getDcBlocker().s2, 0.0);
}

namespace
{
/** Amplitude of the `frequency` component of `x` from `from` on, by a least-squares fit of a
    sine and a cosine (exact for a pure tone over any stretch, whole periods or not). */
double fittedAmplitude (const std::vector<float>& x, double frequency, double sampleRate, size_t from)
{
    // These are the sums of the normal equations for fitting x ≈ a·sin + b·cos.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate;
        const double s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    // Solved by Cramer's rule on the 2×2 system.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    return std::hypot (a, b);
}

double rmsDifferenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double difference = 0, power = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        difference += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
        power += (double) b[i] * b[i];
    }
    // The 1e-300 keeps the logarithm finite when the two signals are identical.
    return 10.0 * std::log10 (difference / power + 1e-300);
}

/** The DC blocker as the chain prepared it for a host at `hostRate`, with a clear state. */
auto preparedDcBlocker (double hostRate)
{
    Harness h (hostRate, 512, 2);
    // auto deduces a value, so this is a copy of the processor's blocker. The reset gives every
    // measurement a zero starting state.
    auto blocker = h.processor->getLowBand().getDcBlocker();
    blocker.reset();
    return blocker;
}

// The chain runs 2x oversampled below 120 kHz: 96, 176.4 and 192 kHz, where 12.3 Hz lies
// closest to DC.
struct BlockerRate
{
    double host, chain;
};
const BlockerRate blockerRates[] = { { 48000.0, 96000.0 }, { 88200.0, 176400.0 }, { 192000.0, 192000.0 } };
} // namespace

TEST (LowBand, DcBlockerIsTheDesignedHighPassAtEveryRate)
{
    // A 12.3 Hz, Q 0.707 second-order high-pass; the bilinear transform's warping is below
    // 1e-7 this close to DC, so the analogue response is the reference.
    auto designedDb = [] (double f)
    {
        // |H| = r² / sqrt((1 − r²)² + (r/q)²). At 12.3 Hz, r = 1, so the gain is q = 0.707, about
        // -3.01 dB.
        const double r = f / 12.3, q = 0.707;
        return toDb (r * r / std::hypot (1.0 - r * r, r / q));
    };

    for (const auto& rate : blockerRates)
    {
        SCOPED_TRACE (rate.chain);
        for (const double f : { 5.0, 12.3, 30.0 })
        {
            auto blocker = preparedDcBlocker (rate.host);
            // Three seconds of tone at the chain's rate. The fit starts at 2 s, after the start-up
            // transient has died away.
            auto tone = sine (f, rate.chain, (int) (3.0 * rate.chain), 0.5f);
            for (auto& x : tone)
                x = blocker.processSample (x);
            const double measuredDb = toDb (fittedAmplitude (tone, f, rate.chain, (size_t) (2.0 * rate.chain)) / 0.5);
            EXPECT_NEAR (measuredDb, designedDb (f), 0.002) << f << " Hz";
        }
    }
}

TEST (LowBand, DcBlockerKeepsRoundingLevelChangesAtRoundingLevel)
{
    // One float step on every input sample must move the output by about as much, not by the
    // amplified rounding of a filter whose poles sit almost on DC.
    for (const auto& rate : blockerRates)
    {
        SCOPED_TRACE (rate.chain);
        const int length = (int) (2.0 * rate.chain);
        auto input = pinkNoise (length, 0.2f, 11);
        const auto bass = sine (41.0, rate.chain, length, 0.3f);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] += bass[i] + 0.05f;
        auto nudged = input;
        for (auto& x : nudged)
            x = std::nextafter (x, 2.0f);

        // b is copied from a, so both filters start in the same state.
        auto a = preparedDcBlocker (rate.host), b = a;
        for (size_t i = 0; i < input.size(); ++i)
        {
            input[i] = a.processSample (input[i]);
            nudged[i] = b.processSample (nudged[i]);
        }
        // The difference must lie more than 120 dB below the output's power.
        EXPECT_LT (rmsDifferenceDb (nudged, input), -120.0);
    }
}

TEST (LowBand, RecoversFromNonFiniteAndHugeInput)
{
    // One harness gets the corrupted signal and an identical one the clean signal, as the
    // reference.
    Harness burst (rate, 512, 2), fresh (rate, 512, 2);
    ASSERT_TRUE (burst.primed && fresh.primed);

    const int length = 8 * (int) rate;
    auto clean = pinkNoise (length, 0.3f, 6);
    const auto tone = sine (70.0, rate, length, 0.3f);
    for (size_t i = 0; i < clean.size(); ++i)
        clean[i] += tone[i];

    auto dirty = clean;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -1e6f };
    for (size_t i = 0; i < 2000; ++i)
        dirty[(size_t) rate + i] = bad[i % 5];

    const auto a = burst.render ({ dirty, dirty });
    const auto b = fresh.render ({ clean, clean });

    for (const auto& channel : a)
        for (float x : channel)
            ASSERT_TRUE (std::isfinite (x));

    // Five seconds after the burst the two instances sound the same.
    const size_t from = (size_t) (7 * rate);
    EXPECT_NEAR (toDb (rms (a[0], from)), toDb (rms (b[0], from)), 1.0);
}
