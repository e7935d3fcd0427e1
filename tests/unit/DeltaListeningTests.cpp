#include <gtest/gtest.h>

#include "support/Harness.h"

using namespace Signals;

// "Listen to change": the output becomes the processed signal minus the latency-aligned input.

namespace
{
std::vector<std::vector<float>> bassAndHighs (int length, double sampleRate)
{
    auto left = sine (55.0, sampleRate, length, 0.4f);
    auto right = sine (82.4, sampleRate, length, 0.3f);
    const auto noise = whiteNoise (length, 0.05f, 3);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += noise[i], right[i] -= noise[i];
    return { left, right };
}
} // namespace

TEST (DeltaListening, DeltaPlusTheAlignedInputIsTheNormalOutput)
{
    const int length = 3 * 44100;
    const auto input = bassAndHighs (length, 44100.0);

    Harness normal, delta;
    ASSERT_TRUE (normal.primed && delta.primed);
    delta.setParameter ("delta", 1.0f);

    const auto expected = normal.render (input);
    const auto changed = delta.render (input);
    const auto latency = (size_t) delta.latency();
    const size_t settled = 44100 / 10; // past the 20 ms fade-in

    for (size_t c = 0; c < 2; ++c)
    {
        double worst = 0;
        for (size_t i = settled; i < (size_t) length; ++i)
        {
            const float dry = i >= latency ? input[c][i - latency] : 0.0f;
            worst = std::max (worst, (double) std::abs (changed[c][i] + dry - expected[c][i]));
        }
        EXPECT_LT (toDb (worst), -110.0) << "channel " << c;
    }

    // And the change is really there at the defaults: the cuts and the harmonics.
    EXPECT_GT (toDb (rms (changed[0], (size_t) length / 2)), -40.0);
}

TEST (DeltaListening, NothingToHearWhenThePlugInChangesNothing)
{
    Harness h (48000.0, 512, 2);
    ASSERT_TRUE (h.primed);
    h.setParameter ("Depth", 0.0f);
    h.setParameter ("enrichment", 0.0f);
    h.setParameter ("delta", 1.0f);

    const int length = 3 * 48000;
    const auto input = bassAndHighs (length, 48000.0);
    const auto output = h.render (input);

    // Only the slow make-up gain is left (it never moves more than a fraction of a dB here).
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT (toDb (rms (output[c], (size_t) length / 2) / rms (input[c], (size_t) length / 2)), -40.0) << c;
}

TEST (DeltaListening, BypassWinsAndTogglingNeverClicks)
{
    Harness h (44100.0, 512, 2);
    ASSERT_TRUE (h.primed);
    const int segment = 44100;
    const auto input = bassAndHighs (4 * segment, 44100.0);

    auto largestStep = [] (const std::vector<float>& s)
    {
        double worst = 0;
        for (size_t i = 1; i < s.size(); ++i)
            worst = std::max (worst, (double) std::abs (s[i] - s[i - 1]));
        return worst;
    };

    // One continuous stream in four pieces: normal, delta, delta and bypass, normal again.
    const std::function<void()> before[] = {
        [] {},
        [&] { h.setParameter ("delta", 1.0f); },
        [&] { h.setParameter ("bypass", 1.0f); },
        [&] { h.setParameter ("delta", 0.0f); h.setParameter ("bypass", 0.0f); },
    };

    std::vector<std::vector<float>> output (2);
    for (size_t piece = 0; piece < 4; ++piece)
    {
        before[piece]();
        std::vector<std::vector<float>> part (2);
        for (size_t c = 0; c < 2; ++c)
            part[c].assign (input[c].begin() + (long) piece * segment, input[c].begin() + (long) (piece + 1) * segment);

        const auto rendered = h.render (part);
        for (size_t c = 0; c < 2; ++c)
            output[c].insert (output[c].end(), rendered[c].begin(), rendered[c].end());
    }

    for (size_t c = 0; c < 2; ++c)
        EXPECT_LE (largestStep (output[c]), 1.05 * largestStep (input[c])) << c;

    // Bypassed with delta on: the input, delayed, and nothing taken away.
    const size_t bypassed = 2 * segment + 4096;
    for (size_t c = 0; c < 2; ++c)
    {
        double worst = 0;
        for (size_t i = bypassed; i < 3 * (size_t) segment; ++i)
            worst = std::max (worst, (double) std::abs (output[c][i] - input[c][i - (size_t) h.latency()]));
        EXPECT_LT (toDb (worst), -100.0) << c;
    }
}
