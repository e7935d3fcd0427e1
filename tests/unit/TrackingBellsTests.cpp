#include <gtest/gtest.h>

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
        bells.prepare (rate);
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
    bells.prepare (rate);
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
    bells.prepare (rate);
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
