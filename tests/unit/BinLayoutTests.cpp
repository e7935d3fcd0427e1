// The analysis bin layout read on another thread while preparation changes it, as the
// editor's timer reads it while a host prepares again for another rate.

#include <gtest/gtest.h>

#include "pipeline/PeakTracker.h"

#include <atomic>
#include <memory>
#include <thread>

namespace
{
/** Rates whose bin lists each need more room than the one before, then back to a common rate. */
constexpr double growingRates[] = { 24000.0, 12000.0, 6000.0, 3000.0, 1500.0, 48000.0 };
} // namespace

TEST (BinLayout, AReaderOnAnotherThreadAlwaysGetsALayout)
{
    // While fresh trackers are prepared for ever-finer bins, a reader that copies the layout,
    // as the editor's timer does, never has to give up and try again.
    PeakTracker tracker;
    tracker.prepare ({ 48000.0, 512, 1 });
    std::atomic<bool> finished { false };
    std::atomic<long> copies { 0 }, refused { 0 };

    std::thread reader ([&]
    {
        std::vector<double> bins;

        while (! finished.load())
        {
            refused += tracker.getBinFrequencies().copyTo (bins) < 0 ? 1 : 0;
            ++copies;
        }
    });

    for (int round = 0; round < 60 || copies.load() < 1000; ++round)
        for (const auto rate : growingRates)
            tracker.prepare ({ rate, 512, 1 });

    finished.store (true);
    reader.join();
    EXPECT_EQ (refused.load(), 0) << "of " << copies.load() << " copies";
}

TEST (BinLayout, EveryCopyATimerTakesIsOneWholeLayout)
{
    // Preparations alternate between rates with different bins while a reader copies: each
    // copy it accepts must be one rate's layout, never a mix of two.
    PeakTracker tracker;
    tracker.prepare ({ 44100.0, 512, 1 });
    std::atomic<bool> finished { false };
    int accepted = 0, mixed = 0;

    std::thread reader ([&]
    {
        std::vector<double> bins;

        while (! finished.load())
        {
            const int limit = tracker.getBinFrequencies().copyTo (bins);
            if (limit < 0)
                continue;

            ++accepted;
            const double width = bins[1];
            bool whole = (int) bins.size() == limit + 3 && limit * width < 200.0 && (limit + 1) * width >= 200.0;

            for (size_t i = 0; i < bins.size() && whole; ++i)
                whole = bins[i] == (double) i * width;

            mixed += whole ? 0 : 1;
        }
    });

    for (int i = 0; i < 400; ++i)
        tracker.prepare ({ i % 2 == 0 ? 8000.0 : 44100.0, 512, 1 });

    finished.store (true);
    reader.join();
    EXPECT_GT (accepted, 0);
    EXPECT_EQ (mixed, 0);
}
