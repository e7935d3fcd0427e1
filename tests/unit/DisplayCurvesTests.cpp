#include <gtest/gtest.h>

#include "pipeline/DisplayCurves.h"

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
