#include <gtest/gtest.h>

#include "pipeline/PeakTracker.h"
#include "support/Harness.h"

namespace
{
void feed (PeakTracker& tracker, const std::vector<float>& samples)
{
    for (float x : samples)
        tracker.pushSample (x);
}
} // namespace

TEST (PeakTracker, LocksOntoASteadySineFromItsConstructionState)
{
    PeakTracker tracker;
    tracker.prepare (44100.0);
    EXPECT_EQ (tracker.getTrackedFrequency(), 100.0f);

    feed (tracker, Signals::sine (100.0, 44100.0, 44100, 0.5f));

    EXPECT_EQ (tracker.getPeakBin(), 37);
    EXPECT_NEAR (tracker.getPeakFrequency(), 100.0f, 0.5f);
    EXPECT_NEAR (tracker.getPeakPower(), 0.25f, 0.05f) << "a sinusoid of amplitude A reads about A^2";
    EXPECT_NEAR (tracker.getTrackedFrequency(), 100.0f, 3.0f) << "glides down from 22 kHz within about a second";
}

TEST (PeakTracker, SilenceStrongestComponentAndBadSamples)
{
    PeakTracker tracker;
    tracker.prepare (44100.0);

    feed (tracker, std::vector<float> (2000, 0.0f));
    EXPECT_EQ (tracker.getPeakBin(), 0);
    EXPECT_NEAR (tracker.getPeakFrequency(), 44100.0f / 16384.0f, 1e-3f) << "silence points at one bin width";

    // The strongest component wins, and only below 200 Hz.
    const double binWidth = 44100.0 / 16384.0;
    auto mix = Signals::sine (30 * binWidth, 44100.0, 20000, 0.3f);
    const auto weaker = Signals::sine (50 * binWidth, 44100.0, 20000, 0.2f);
    const auto above = Signals::sine (250.0, 44100.0, 20000, 0.9f);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] += weaker[i] + above[i];
    feed (tracker, mix);
    EXPECT_EQ (tracker.getPeakBin(), 30);

    // Non-finite input is silence to the analysis: nothing is poisoned.
    feed (tracker, std::vector<float> (500, std::numeric_limits<float>::quiet_NaN()));
    feed (tracker, std::vector<float> (500, std::numeric_limits<float>::infinity()));
    feed (tracker, Signals::sine (80.0, 44100.0, 44100, 0.5f));
    EXPECT_TRUE (std::isfinite (tracker.getTrackedFrequency()));
    EXPECT_NEAR (tracker.getPeakFrequency(), 80.0f, 0.5f);
}
