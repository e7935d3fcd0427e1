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

TEST (BinLayout, AReaderOnAnotherThreadNeverTouchesFreedMemory)
{
    // The reader walks the published frequencies without any lock, as the editor does,
    // while fresh trackers are prepared for ever-finer bins. Storage that moved under it
    // shows up as a use-after-free under AddressSanitizer or valgrind.
    std::atomic<PeakTracker*> shared { nullptr };
    std::atomic<bool> finished { false };
    std::atomic<long> readerPasses { 0 };
    double sum = 0.0;

    std::thread reader ([&]
    {
        while (! finished.load())
        {
            if (auto* tracker = shared.load())
            {
                const auto& bins = tracker->getBinFrequencies();
                const size_t n = bins.size();

                for (size_t i = 0; i < n; ++i)
                    sum += bins[i];
            }

            readerPasses.fetch_add (1);
        }
    });

    for (int round = 0; round < 30; ++round)
    {
        auto tracker = std::make_unique<PeakTracker>();
        tracker->prepare ({ 48000.0, 512, 1 });
        shared.store (tracker.get());

        // The reader is certainly at work before the preparations begin.
        const auto started = readerPasses.load();
        while (readerPasses.load() < started + 2)
            std::this_thread::yield();

        for (const auto rate : growingRates)
            tracker->prepare ({ rate, 512, 1 });

        // The tracker goes only once the reader has certainly let go of it.
        shared.store (nullptr);
        const auto seen = readerPasses.load();
        while (readerPasses.load() < seen + 2)
            std::this_thread::yield();
    }

    finished.store (true);
    reader.join();
    EXPECT_GT (sum, 0.0);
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
