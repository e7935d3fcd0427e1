/*
 * Checks what preparing the processor at a sample rate produces: the tracker's FFT size, hop and
 * bin count, the oversampling factor, the filter delays, the crossfade timings and the reported
 * latency. A table drives the first test with one row per rate. The second test straddles the
 * rates where the FFT order and the oversampling factor change. The third shows that preparing
 * again with identical settings does nothing, while a new block size alone forces a full
 * preparation and leaves the latency unchanged.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"

namespace
{
// Expected values for one host rate. The float fields are compared exactly with the budget, so
// they must match the processor's own float arithmetic.
struct BudgetRow
{
    double rate;
    int fftSize, lowBinLimit, hop, factor, splitLength, splitDelay, postLength, postDelay;
    float analysisDelay;
    int ramp, hold;
    float xfadeDelay, totalMinusOversampler;
};

// The budget every rate must reproduce: FIR lengths and delays, analysis sizes, the
// protection timings and the latency apart from the oversampler's own.
const BudgetRow budgetTable[] = {
    { 44100.0, 16384, 74, 882, 2, 622, 311, 302, 151, 7536.0f, 882, 176, 970.0f, 8483.0f },
    { 48000.0, 16384, 68, 960, 2, 678, 339, 330, 165, 7536.0f, 960, 192, 1056.0f, 8568.0f },
    { 96000.0, 32768, 68, 1920, 2, 1356, 678, 658, 329, 15073.0f, 1920, 384, 2112.0f, 17136.0f },
    { 192000.0, 65536, 68, 3840, 1, 2710, 1355, 1316, 658, 30146.0f, 1920, 384, 2112.0f, 34271.0f },
};
} // namespace

TEST (LatencyBudget, ReproducesTheTableAtEveryRate)
{
    for (const auto& row : budgetTable)
    {
        SCOPED_TRACE (row.rate);
        SorvendalAudioProcessor p;
        p.prepareToPlay (row.rate, 512);

        const auto& budget = p.getLatencyBudget();
        const auto& tracker = p.getTracker();
        EXPECT_EQ (tracker.getFftSize(), row.fftSize);
        EXPECT_EQ (tracker.getLowBinLimit(), row.lowBinLimit);
        // There are three more bin frequencies than the low-bin limit, e.g. 74 + 3 = 77 at 44.1
        // kHz.
        EXPECT_EQ ((int) tracker.getBinFrequencies().size(), row.lowBinLimit + 3);
        EXPECT_EQ (tracker.getFftHopSamples(), row.hop);
        EXPECT_EQ (budget.oversamplingFactor, row.factor);
        EXPECT_EQ (budget.splitFilterDelay, row.splitDelay);
        EXPECT_EQ (budget.postFilterDelay, row.postDelay);
        EXPECT_EQ (budget.analysisDelaySamples, row.analysisDelay);
        // The oversampled analysis delay is the base delay times the factor, e.g. 7536 × 2 = 15072
        // at 44.1 kHz.
        EXPECT_EQ (budget.analysisDelayOversampled, row.analysisDelay * (float) row.factor);
        EXPECT_EQ (budget.xfadeRampSamples, row.ramp);
        EXPECT_EQ (budget.xfadeHoldSamples, row.hold);
        EXPECT_EQ (budget.xfadeDelaySamples, row.xfadeDelay);
        // The oversampler's own latency is taken out so the table does not depend on that stage's
        // filter.
        EXPECT_EQ (budget.totalLatencySamples - budget.oversamplingLatency, row.totalMinusOversampler);
        EXPECT_EQ (p.getLatencySamples(), juce::roundToInt (budget.totalLatencySamples));

        if (row.factor == 1)
        {
            // At 192 kHz the factor is 1, and the expected 34271 equals the row's
            // totalMinusOversampler.
            EXPECT_EQ (p.getLatencySamples(), 34271) << "no oversampling stage, no oversampler latency";
        }
    }
}

TEST (LatencyBudget, SampleRateThresholdsAreStrict)
{
    struct Case { double rate; int fftOrder; int factor; };
    // At 60000 the order stays 14 and at 60000.5 it becomes 15, so a rate equal to an order
    // threshold keeps the lower order. At 120000 the factor already drops to 1.
    const Case cases[] = {
        { 60000.0, 14, 2 }, { 60000.5, 15, 2 }, { 119999.0, 15, 2 },
        { 120000.0, 15, 1 }, { 240000.0, 16, 1 }, { 240001.0, 17, 1 },
    };

    for (const auto& c : cases)
    {
        SorvendalAudioProcessor p;
        p.prepareToPlay (c.rate, 256);
        EXPECT_EQ (p.getTracker().getFftOrder(), c.fftOrder) << c.rate;
        EXPECT_EQ (p.getLatencyBudget().oversamplingFactor, c.factor) << c.rate;
    }
}

TEST (LatencyBudget, ChangingOnlyTheBlockSizePreparesEverythingAgain)
{
    Harness h (48000.0, 512, 2);
    ASSERT_TRUE (h.primed);
    const int latency = h.latency();

    // The flag is cleared first so that only the next two calls can set it.
    h.processor->clearParameterResyncPending();
    h.processor->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (h.processor->getParameterResyncPending()) << "unchanged configuration: nothing happens";

    h.processor->prepareToPlay (48000.0, 1024);
    EXPECT_TRUE (h.processor->getParameterResyncPending()) << "a new block size is a full preparation";
    EXPECT_EQ (h.processor->getPreparedBlockSize(), 1024);
    // The latency depends on the rate, not on the block size.
    EXPECT_EQ (h.latency(), latency);
}
