#include <gtest/gtest.h>

#include <array>

#include "pipeline/TrackingBells.h"
#include "support/Harness.h"

namespace
{
constexpr double rate = 88200.0;

double gainDbAt (BellFilter bell, double frequency)
{
    bell.reset();
    // Q 67 rings for a fraction of a second: let it settle, then measure one second.
    const auto input = Signals::sine (frequency, rate, 4 * 88200, 0.1f);
    std::vector<float> output (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        output[i] = bell.process (input[i]);
    return Signals::toDb (Signals::toneAmplitude (output, frequency, rate, 3 * 88200, 88200) / 0.1);
}
} // namespace

TEST (TrackingBells, DipDepthFollowsDepthAndDynamics)
{
    struct Case { float depthDb, dynamicsDb, expectedDb; };
    const Case cases[] = { { 6.0f, 0.0f, -6.0f }, { 6.0f, 12.5f, -12.0f }, { 0.0f, 10.0f, 0.0f } };

    for (const auto& c : cases)
    {
        TrackingBells bells;
        bells.prepare ({ rate, 1024, 1 }, rate / 2);
        bells.recompute (100.0f, 100.0f, { -c.depthDb, 67.0f, c.dynamicsDb });

        EXPECT_EQ (bells.getTrackingWeight(), 1.0f);
        EXPECT_FLOAT_EQ (bells.getDipFrequencyLow(), 87.8f);
        EXPECT_FLOAT_EQ (bells.getDipFrequencyHigh(), 112.2f);
        EXPECT_NEAR (gainDbAt (bells.dipBellLow, 87.8), c.expectedDb, 0.05);
        EXPECT_NEAR (gainDbAt (bells.dipBellHigh, 112.2), c.expectedDb, 0.05);
        EXPECT_NEAR (bells.getDepthAttenuationGain(), std::pow (10.0f, c.expectedDb / 20.0f), 1e-4f);
    }
}

TEST (TrackingBells, EmphasisPairIsTwelveDecibelsAndExactlyInverse)
{
    TrackingBells bells;
    bells.prepare ({ rate, 1024, 1 }, rate / 2);
    bells.recompute (100.0f, 100.0f, { -6.0f, 67.0f, 0.0f });
    EXPECT_NEAR (gainDbAt (bells.emphasisBell, 100.0), 12.0, 0.05);
    EXPECT_NEAR (gainDbAt (bells.deemphasisBell, 100.0), -12.0, 0.05);

    auto noise = Signals::whiteNoise (20000, 0.2f);
    double worst = 0;
    for (float x : noise)
        worst = std::max (worst, (double) std::abs (bells.deemphasisBell.process (bells.emphasisBell.process (x)) - x));
    EXPECT_LT (worst, 1e-5);
}

TEST (TrackingBells, NothingHappensAwayFromTheDetectedPeak)
{
    TrackingBells bells;
    bells.prepare ({ rate, 1024, 1 }, rate / 2);
    bells.recompute (160.0f, 100.0f, { -12.0f, 67.0f, 0.0f }); // gliding, 60 % away
    EXPECT_EQ (bells.getTrackingWeight(), 0.0f);
    EXPECT_EQ (bells.dipBellLow.m1, 0.0);
    EXPECT_EQ (bells.emphasisBell.m1, 0.0);

    bells.recompute (100.0f, -3.0f, { -12.0f, 67.0f, 0.0f }); // a nonsensical peak never cuts
    EXPECT_EQ (bells.getTrackingWeight(), 0.0f);
}

TEST (TrackingBells, FastWarpMatchesTheLibraryTangent)
{
    for (double rate : { 88200.0, 96000.0, 176400.0, 192000.0 })
        for (float hz = 1.0f; hz < 30000.0f; hz *= 1.01f)
        {
            const double exact = std::tan ((double) (3.1415927f * hz) / rate);
            ASSERT_NEAR (BellFilter::warpedFrequency (hz, rate) / exact, 1.0, 1e-12) << hz << " @ " << rate;
        }
}

// The designs are redone every sample through shared and approximated parts; each coefficient
// must stay within 1e-9 of the textbook design from the same inputs.
TEST (TrackingBells, CoefficientsStayWithinOneBillionthOfTheExactDesign)
{
    auto exactDesign = [] (float centreHz, float gainDb, float q, double sampleRate)
    {
        BellFilter b;
        b.A = std::pow (10.0, (double) gainDb / 40.0);
        b.g = std::tan ((double) (3.1415927f * centreHz) / sampleRate);
        b.k = 1.0 / ((double) q * b.A);
        b.a1 = 1.0 / (1.0 + b.g * (b.g + b.k));
        b.c1 = b.g * (b.g + b.k) * b.a1;
        b.a2 = b.g * b.a1;
        b.a3 = b.g * b.a2;
        b.m1 = b.A / (double) q - b.k;
        return b;
    };

    double worst = 0.0;
    auto compare = [&worst] (const BellFilter& ours, const BellFilter& exact)
    {
        const double pairs[][2] = { { ours.A, exact.A }, { ours.g, exact.g }, { ours.k, exact.k }, { ours.a1, exact.a1 },
                                    { ours.c1, exact.c1 }, { ours.a2, exact.a2 }, { ours.a3, exact.a3 } };
        for (const auto& p : pairs)
            worst = std::max (worst, std::abs (p[0] / p[1] - 1.0));

        // m1 vanishes at 0 dB: compare it against the size of its terms.
        worst = std::max (worst, std::abs (ours.m1 - exact.m1) / std::max (std::abs (exact.m1), exact.k));
    };

    for (double sampleRate : { 88200.0, 96000.0, 192000.0 })
        for (float tracked = 20.0f; tracked < 400.0f; tracked *= 1.037f)
            for (float weight : { 0.0f, 0.31f, 1.0f })
                for (float dynamics : { 0.0f, 7.5f, 14.0f })
                    for (float depth : { 0.0f, 2.8f, 18.0f })
                        for (float q : { 36.0f, 67.0f, 100.0f })
                        {
                            TrackingBells bells;
                            bells.prepare ({ sampleRate, 1024, 1 }, sampleRate / 2);
                            // A peak placed so that the tracking weight comes out as `weight`.
                            const float peak = tracked / (1.0f + 0.5f * (1.0f - weight));
                            bells.recompute (tracked, peak, { -depth, q, dynamics });

                            const float w = bells.getTrackingWeight();
                            const float dipDb = (dynamics * 0.08f + 1.0f) * -depth * w;
                            compare (bells.dipBellLow, exactDesign (bells.getDipFrequencyLow(), dipDb, q, sampleRate));
                            compare (bells.dipBellHigh, exactDesign (bells.getDipFrequencyHigh(), dipDb, q, sampleRate));
                            compare (bells.emphasisBell, exactDesign (tracked, w * 12.0f, 2.82f, sampleRate));
                            compare (bells.deemphasisBell, exactDesign (tracked, -12.0f * w, 2.82f, sampleRate));
                        }

    // One instance redesigned sample after sample, as the tracker drives it: a glide, the
    // dynamics rising and falling, and the detected peak jumping every 20 ms.
    TrackingBells gliding;
    gliding.prepare ({ 96000.0, 1024, 1 }, 48000.0);
    float peak = 60.0f;
    for (int i = 0; i < 200000; ++i)
    {
        const float tracked = 60.0f * std::exp (0.5f * std::sin ((float) i * 2.0e-5f));
        const float dynamics = 7.0f + 7.0f * std::sin ((float) (i / 10) * 1.0e-3f);
        if (i % 960 == 0)
            peak = tracked * (1.0f + 0.01f * (float) ((i / 960) % 7));

        gliding.recompute (tracked, peak, { -12.0f, 67.0f, dynamics });
        const float w = gliding.getTrackingWeight();
        const float dipDb = (dynamics * 0.08f + 1.0f) * -12.0f * w;
        compare (gliding.dipBellLow, exactDesign (gliding.getDipFrequencyLow(), dipDb, 67.0f, 96000.0));
        compare (gliding.emphasisBell, exactDesign (tracked, w * 12.0f, 2.82f, 96000.0));
        compare (gliding.deemphasisBell, exactDesign (tracked, -12.0f * w, 2.82f, 96000.0));
    }

    EXPECT_LT (worst, 1e-9);
}

// Designs made every few samples and interpolated in between, against a design for every
// sample, on inputs that move as the tracker moves them at its fastest: the detected peak
// jumping by up to an octave every 20 ms and a twice-smoothed glide after it, the dynamics
// gain stepping every tenth sample or holding still, the tracked frequency crossing the
// peak. A step of the dynamics gain is a jump that designs every bell anew, so only a steady
// gain shows whether the interval alone keeps the bound. The interval grows with the rate,
// so the bound is checked at each rate range, oversampled where the plug-in oversamples.
class InterpolatedDesigns : public ::testing::TestWithParam<std::tuple<std::pair<int, int>, bool>> {};

TEST_P (InterpolatedDesigns, StayWithinTheirBoundOfTheExactOnes)
{
    const auto [rates, dynamicsSteps] = GetParam();
    const auto [baseRate, factor] = rates;
    const double oversampledRate = (double) baseRate * factor;
    const int slice = 64, length = 4 * baseRate, hop = baseRate / 50;

    std::vector<TrackingBells::Inputs> inputs ((size_t) length);
    const float peaks[] = { 40.0f, 80.0f, 55.0f, 110.0f, 52.0f, 60.0f, 150.0f, 75.0f };
    float target = std::log (40.0f), fast = target, tracked = target, dynamics = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float peak = peaks[(i / hop) % 8];
        target = std::log (peak);
        fast += (target - fast) * (1.0f / (float) hop); // the tracker's hop step
        tracked += (fast - tracked) * (1.0f - std::exp (-8.333334f / (float) baseRate));
        if (dynamicsSteps && i % 10 == 0) // the dynamics detector ticks every tenth base-rate sample
            dynamics = 6.0f + 6.0f * std::sin ((float) i * 1.0e-3f * 48000.0f / (float) baseRate);
        inputs[(size_t) i] = { std::exp (tracked), peak, { -2.8f, 67.0f, dynamics } };
    }

    TrackingBells exact, interpolated;
    exact.prepare ({ oversampledRate, 1024, 1 }, baseRate);
    interpolated.prepare ({ oversampledRate, 1024, 1 }, baseRate);

    std::vector<TrackingBells::Steps> steps ((size_t) slice);
    BellFilter exactChain[3], interpolatedChain[3];
    double worstCoefficient = 0.0, worstWeight = 0.0, signalPower = 0.0, errorPower = 0.0, worstError = 0.0;

    for (int start = 0; start < length; start += slice)
    {
        interpolated.designSlice (inputs.data() + start, slice, steps.data());

        for (int i = 0; i < slice; ++i)
        {
            exact.recompute (inputs[(size_t) (start + i)]);
            const auto e = exact.steps();
            const auto& s = steps[(size_t) i];

            const BellFilter::Step* pairs[][2] = { { &s.dipLow, &e.dipLow }, { &s.dipHigh, &e.dipHigh },
                                                   { &s.emphasis, &e.emphasis }, { &s.deemphasis, &e.deemphasis } };
            for (const auto& p : pairs)
            {
                // The design's c1, a2 and a3 (relative), read back from the step's state-space
                // form, and the output's weights (absolute).
                const auto designOf = [] (const BellFilter::Step& step)
                { return std::array<double, 3> { 1.0 - step.a11, step.g2, step.b2 }; };
                const auto ours = designOf (*p[0]), theirs = designOf (*p[1]);
                for (size_t v = 0; v < ours.size(); ++v)
                    worstCoefficient = std::max (worstCoefficient, std::abs (ours[v] / theirs[v] - 1.0));
                worstWeight = std::max ({ worstWeight, std::abs (p[0]->p - p[1]->p), std::abs (p[0]->r - p[1]->r) });
            }

            // A tone near the tracked frequency and one far above, through both dips and the emphasis.
            for (int k = 0; k < factor; ++k)
            {
                const int n = factor * (start + i) + k;
                const float x = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 60.0 * n / oversampledRate) + 0.1f * (float) std::sin (0.9 * n);
                const auto run = [x] (BellFilter* chain, const TrackingBells::Steps& d)
                { return chain[2].process (chain[1].process (chain[0].process (x, d.dipLow), d.dipHigh), d.emphasis); };
                const double a = run (exactChain, e), b = run (interpolatedChain, s);
                signalPower += a * a;
                errorPower += (a - b) * (a - b);
                worstError = std::max (worstError, std::abs (a - b));
            }
        }
    }

    EXPECT_LT (worstCoefficient, 1e-5);
    EXPECT_LT (worstWeight, 3e-6);
    EXPECT_LT (Signals::toDb (std::sqrt (errorPower / signalPower)), -110.0);
    EXPECT_LT (Signals::toDb (worstError / 0.5), -100.0);

    // The bells end the slice designed for its last sample (to NearbyExp's 1e-12: the two
    // instances anchor their exponentials at different samples).
    EXPECT_EQ (interpolated.getTrackingWeight(), exact.getTrackingWeight());
    EXPECT_NEAR (interpolated.emphasisBell.c1 / exact.emphasisBell.c1, 1.0, 1e-12);
}

// Base rate and oversampling factor (48 kHz and 96 kHz oversampled twice, 192 kHz as it is),
// with the dynamics gain stepping and holding still.
INSTANTIATE_TEST_SUITE_P (TrackingBells, InterpolatedDesigns,
                          ::testing::Combine (::testing::Values (std::pair { 48000, 2 }, std::pair { 96000, 2 }, std::pair { 192000, 1 }),
                                              ::testing::Bool()));

// The two dips run side by side in the lanes of a vector, the second a sample behind the
// first; with designs changing every sample and a lane restarted now and then (as a guard
// does), each must give, bit for bit, what the two filters give one after the other.
TEST (BellPair, RunsTwoBellsInSeriesExactlyAsOneAfterTheOther)
{
    BellFilter first, second, pairedFirst, pairedSecond;
    constexpr int length = 4000;
    std::vector<BellFilter::Step> firstSteps, secondSteps;
    for (int n = 0; n < length; ++n)
    {
        const float centre = 60.0f + 0.01f * (float) n;
        first.design (centre * 0.878f, -9.0f + 0.001f * (float) n, 40.0f, 96000.0);
        second.design (centre * 1.122f, -9.0f + 0.001f * (float) n, 40.0f, 96000.0);
        firstSteps.push_back (first.step());
        secondSteps.push_back (second.step());
    }

    const auto input = Signals::sine (70.0, 96000.0, length, 0.5f);
    const auto restarted = [] (int n) { return n % 997 == 0; };

    std::vector<float> expected (length), paired (length);
    first.reset();
    second.reset();
    for (int n = 0; n < length; ++n)
    {
        const float x = first.process (input[(size_t) n], firstSteps[(size_t) n]);
        if (restarted (n))
            first.reset();
        expected[(size_t) n] = second.process (x, secondSteps[(size_t) n]);
        if (restarted (n + 1))
            second.reset();
    }

    float handedOn = pairedFirst.process (input[0], firstSteps[0]);
    BellPair pair (pairedFirst, pairedSecond);
    pair.resetLane (0); // sample 0 restarts the first
    for (int n = 1; n < length; ++n)
    {
        const BellPair::Lanes x { (double) input[(size_t) n], (double) handedOn };
        const auto y = pair.process (x, firstSteps[(size_t) n], secondSteps[(size_t) n - 1]);
        handedOn = (float) y[0];
        paired[(size_t) n - 1] = (float) y[1];
        if (restarted (n))
            pair.resetLane (0), pair.resetLane (1);
    }
    pair.keepStates (pairedFirst, pairedSecond);
    paired[(size_t) length - 1] = pairedSecond.process (handedOn, secondSteps[(size_t) length - 1]);

    EXPECT_EQ (paired, expected);
}
