#include <complex>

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

// The frame is analysed from the means of groups of samples (4 at 44.1 and 48 kHz, 8 at 96,
// 16 at 192), which keeps the bins' width: a tone must read as it does in a transform of the
// whole frame at the full rate, worked out here directly from its definition.
TEST (PeakTracker, DecimatedAnalysisReadsAsTheWholeFrame)
{
    struct Reading { int peakBin = 0; double frequency = 0.0, power = 0.0; };

    // The tracker's reading, from a Hann-windowed DFT of the last fftSize samples before the
    // last frame: the strongest bin up to lowBinLimit, refined by a parabola on magnitudes.
    const auto wholeFrame = [] (const std::vector<float>& signal, const PeakTracker& tracker)
    {
        const int size = tracker.getFftSize();
        const int hop = tracker.getFftHopSamples();
        const int end = (int) signal.size() / hop * hop;
        std::vector<double> magnitudes;
        for (int k = 0; k <= tracker.getLowBinLimit() + 1; ++k)
        {
            const std::complex<double> step = std::polar (1.0, -juce::MathConstants<double>::twoPi * k / size);
            std::complex<double> phasor = 1.0, sum = 0.0;
            for (int n = 0; n < size; ++n, phasor *= step)
                sum += phasor * (double) signal[(size_t) (end - size + n)]
                     * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / size));
            magnitudes.push_back (std::abs (sum) * 4.0 / size);
        }

        Reading r;
        for (int k = 0; k <= tracker.getLowBinLimit(); ++k)
            if (magnitudes[(size_t) k] > magnitudes[(size_t) r.peakBin])
                r.peakBin = k;
        const double left = magnitudes[(size_t) r.peakBin - 1], peak = magnitudes[(size_t) r.peakBin];
        const double right = magnitudes[(size_t) r.peakBin + 1];
        r.frequency = tracker.getBinFrequencies()[1] * (r.peakBin + (right - left) / (2.0 * (2.0 * peak - left - right)));
        r.power = peak * peak;
        return r;
    };

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (double frequency : { 23.7, 41.2, 60.0, 87.3, 121.9, 163.4, 190.1 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz rate, tone at " + juce::String (frequency) + " Hz");
            PeakTracker tracker; // new each time, so that its frames fall where wholeFrame looks
            tracker.prepare ({ rate, 512, 1 });
            ASSERT_EQ (tracker.getDecimation(), rate > 120000.0 ? 16 : (rate > 60000.0 ? 8 : 4));
            const auto signal = Signals::sine (frequency, rate, tracker.getFftSize() + tracker.getFftHopSamples(), 0.5f);
            feed (tracker, signal);
            const auto expected = wholeFrame (signal, tracker);

            EXPECT_EQ (tracker.getPeakBin(), expected.peakBin);
            EXPECT_NEAR (tracker.getPeakFrequency(), expected.frequency, 0.002);
            EXPECT_NEAR (Signals::toDb (tracker.getPeakPower() / expected.power), 0.0, 0.01);
        }
    }
}
