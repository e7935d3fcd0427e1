#include <gtest/gtest.h>

#include "dsp/SharedFloats.h"
#include "pipeline/DisplayCurves.h"

#include <atomic>
#include <thread>
#include <vector>

TEST (DisplayCurves, FlatWithoutDipsAndFullDepthAtTheCentres)
{
    DisplayCurves curves;
    curves.refresh (1.0f, 67.0f, 87.8f, 112.2f);
    for (int i = 0; i < DisplayCurves::numPoints; ++i)
        ASSERT_FLOAT_EQ (curves.getDipCurve()[i], 1.0f) << i;

    const float gain = 0.25f;
    curves.refresh (gain, 67.0f, 87.8f, 112.2f);

    auto nearest = [&] (float hz)
    {
        int best = 0;
        for (int i = 0; i < DisplayCurves::numPoints; ++i)
            if (std::abs (curves.getDisplayFrequencies()[i] - hz) < std::abs (curves.getDisplayFrequencies()[best] - hz))
                best = i;
        return best;
    };

    for (float centre : { 87.8f, 112.2f })
    {
        const int i = nearest (centre);
        EXPECT_LT (curves.getDipCurve()[i], gain * 1.1f) << centre;
        EXPECT_GT (curves.getDipCurve()[i - 20], curves.getDipCurve()[i]) << "the flanks rise away from the centre";
    }
    EXPECT_NEAR (curves.getDipCurve()[0], 1.0f, 1e-3f);
    EXPECT_NEAR (curves.getDipCurve()[398], 1.0f, 1e-2f);

    // Against the cusp written out with a power per point, for narrow and wide, deep and
    // shallow dips, centres inside, at the edges of and outside the grid.
    struct Case { float gain, q, low, high; };
    for (const auto& c : { Case { 0.25f, 67.0f, 87.8f, 112.2f }, Case { 0.9f, 36.0f, 20.0f, 25.0f },
                           Case { 0.125f, 100.0f, 180.0f, 230.0f }, Case { 0.5f, 50.0f, 5.0f, 6.0f } })
    {
        curves.refresh (c.gain, c.q, c.low, c.high);
        const float exponent = std::sqrt (c.gain) * 2.5f * c.q;
        auto dip = [&] (float f, float centre)
        {
            const float ratio = centre >= f ? f / std::max (centre, 20.0f) : centre / f;
            const double weight = ratio > curves.getDipnessThreshold() ? 1.0 : (double) std::pow (ratio, exponent);
            return 1.0 - weight + weight * c.gain;
        };

        for (int i = 0; i < DisplayCurves::numPoints; ++i)
        {
            const float f = curves.getDisplayFrequencies()[i];
            ASSERT_NEAR (curves.getDipCurve()[i], dip (f, c.low) * dip (f, c.high), 2e-5) << i << " at " << c.low;
        }
    }
}

TEST (DisplayCurves, RefreshesEveryTwentyMillisecondsOfAudio)
{
    DisplayCurves curves;
    curves.prepare ({ 88200.0, 1024, 1 });
    EXPECT_EQ (curves.getCurveRefreshSamples(), 1764);

    // Every 1764th sample, the first one 1764 samples in: 50 a second.
    std::vector<int> refreshedAt;
    for (int n = 1; n <= 88200; ++n)
        if (curves.countSample())
            refreshedAt.push_back (n);

    ASSERT_EQ (refreshedAt.size(), 50u);
    for (size_t i = 0; i < refreshedAt.size(); ++i)
        EXPECT_EQ (refreshedAt[i], 1764 * (int) (i + 1));
}

TEST (DisplayCurves, AReaderOnAnotherThreadOnlyEverSeesCompletePoints)
{
    // The curve alternates between two pairs of dips while another thread reads it point by
    // point, as the editor's timer does: every value it reads must be a point of one of the
    // two complete curves, never a point with one dip of a pair only.
    DisplayCurves first, second, curves;
    first.refresh (0.1f, 40.0f, 50.0f, 60.0f);
    second.refresh (0.1f, 40.0f, 120.0f, 150.0f);
    const float* a = first.getDipCurve();
    const float* b = second.getDipCurve();
    curves.refresh (0.1f, 40.0f, 50.0f, 60.0f);

    std::atomic<bool> finished { false };
    std::atomic<long> reads { 0 }, torn { 0 };

    std::thread reader ([&]
    {
        while (! finished.load())
        {
            for (int i = 0; i < DisplayCurves::numPoints; ++i)
            {
                const float v = SharedFloats::load (curves.getDipCurve()[i]);
                torn += (v != a[i] && v != b[i]) ? 1 : 0;
            }

            ++reads;
        }
    });

    for (int round = 0; round < 20000 || reads.load() < 200; ++round)
        curves.refresh (0.1f, 40.0f, round % 2 == 0 ? 120.0f : 50.0f, round % 2 == 0 ? 150.0f : 60.0f);

    finished.store (true);
    reader.join();
    EXPECT_EQ (torn.load(), 0) << "in " << reads.load() << " passes over the curve";
}
