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
    tracker.prepare ({ 44100.0, 512, 1 });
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
    tracker.prepare ({ 44100.0, 512, 1 });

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

TEST (PeakTracker, InterpolationStaysWithinHalfABinAtTheEdgesOfTheSearch)
{
    // A lone tone at either end of the searched bins: at the top, the bin above the last
    // searched one can be the larger neighbour, and a parabola through three bins must not
    // then extrapolate. Tones inside the range still read close to their frequency.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        PeakTracker tracker;
        tracker.prepare ({ rate, 512, 1 });
        const double binWidth = tracker.getBinFrequencies()[1];
        const double topSearched = tracker.getLowBinLimit() * binWidth;

        struct Case { double frequency; bool inside; };
        const Case cases[] = {
            { 0.3 * binWidth, false }, { 0.9 * binWidth, false }, { 1.5 * binWidth, false }, { 3.2 * binWidth, true },
            { topSearched - 1.0 * binWidth, true }, { topSearched - 0.3 * binWidth, true }, { topSearched, true },
            { topSearched + 0.2 * binWidth, false }, { topSearched + 0.4 * binWidth, false },
            { topSearched + 0.49 * binWidth, false }, { topSearched + 0.5 * binWidth, false },
            { topSearched + 0.51 * binWidth, false }, { topSearched + 0.6 * binWidth, false },
            { topSearched + 0.75 * binWidth, false }, { topSearched + 0.99 * binWidth, false },
            { topSearched + 1.01 * binWidth, false }, { topSearched + 1.5 * binWidth, false },
            { topSearched + 3.0 * binWidth, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz rate, tone at " + juce::String (c.frequency, 3) + " Hz");
            feed (tracker, Signals::sine (c.frequency, rate, tracker.getFftSize() + tracker.getFftHopSamples(), 0.5f));

            const double reading = tracker.getPeakFrequency();
            EXPECT_LE (reading, topSearched + 0.5 * binWidth + 1e-3);

            if (tracker.getPeakBin() == 0)
                EXPECT_NEAR (reading, binWidth, 1e-3) << "a peak on DC points at one bin width";
            else
                EXPECT_LE (std::abs (reading - tracker.getPeakBin() * binWidth), 0.5 * binWidth + 1e-3);

            if (c.inside)
            {
                EXPECT_NEAR (reading, c.frequency, 0.1 * binWidth);
            }
            else if (c.frequency > topSearched && c.frequency < topSearched + binWidth)
            {
                EXPECT_GE (reading, topSearched - 0.5 * binWidth) << "a tone just above the range reads as its top";
            }
        }
    }
}

// Above 60 kHz the frame is analysed from the means of groups of 2, 4 or 8 samples; its bins
// keep their width, so a tone must read as it does at the rate whose frame is analysed whole.
TEST (PeakTracker, DecimatedAnalysisAtHighRatesReadsAsTheFullOne)
{
    PeakTracker reference;
    reference.prepare ({ 48000.0, 512, 1 });

    for (double rate : { 96000.0, 192000.0 })
    {
        PeakTracker tracker;
        tracker.prepare ({ rate, 512, 1 });
        ASSERT_EQ (tracker.getDecimation(), rate > 120000.0 ? 4 : 2);
        ASSERT_DOUBLE_EQ (tracker.getBinFrequencies()[1], reference.getBinFrequencies()[1]);

        for (double frequency : { 23.7, 41.2, 60.0, 87.3, 121.9, 163.4, 190.1 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz rate, tone at " + juce::String (frequency) + " Hz");
            feed (reference, Signals::sine (frequency, 48000.0, reference.getFftSize() + reference.getFftHopSamples(), 0.5f));
            feed (tracker, Signals::sine (frequency, rate, tracker.getFftSize() + tracker.getFftHopSamples(), 0.5f));

            EXPECT_EQ (tracker.getPeakBin(), reference.getPeakBin());
            EXPECT_NEAR (tracker.getPeakFrequency(), reference.getPeakFrequency(), 0.002);
            EXPECT_NEAR (Signals::toDb (tracker.getPeakPower() / reference.getPeakPower()), 0.0, 0.01);
        }
    }
}
