/*
 * Tests designWindowedSincLowPass: the centre index it returns and its tap count across cutoffs
 * and sample rates, and its shape. That shape is a single peak at the centre, taps summing to one
 * and ends at zero.
 */
#include <gtest/gtest.h>

#include "dsp/FirDesign.h"

TEST (FirDesign, LengthsAndDelaysForTheSplitAndPostFilters)
{
    struct Case { float cutoff; double rate; int length, centre; };
    // The tap count scales with the rate and falls with the cutoff: 340 Hz gives 678 taps at 48000
    // and 1356 at 96000. The returned centre is always half the length.
    const Case cases[] = {
        { 340.0f, 44100.0, 622, 311 }, { 340.0f, 48000.0, 678, 339 }, { 340.0f, 96000.0, 1356, 678 }, { 340.0f, 192000.0, 2710, 1355 },
        { 700.0f, 44100.0, 302, 151 }, { 700.0f, 48000.0, 330, 165 }, { 700.0f, 96000.0, 658, 329 }, { 700.0f, 192000.0, 1316, 658 },
        { 40000.0f, 44100.0, 6, 3 },   // above 0.8 of the rate: the shortest filter
        { 340.0f, 0.0, 6, 3 },         // a rate clamped to 1
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> taps;
        EXPECT_EQ (designWindowedSincLowPass (c.cutoff, c.rate, taps), c.centre) << c.cutoff << " @ " << c.rate;
        EXPECT_EQ (taps.getNumSamples(), c.length) << c.cutoff << " @ " << c.rate;
    }
}

TEST (FirDesign, UnityAtDcPeakOnTheCentreAndZeroEnds)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::AudioBuffer<float> low;
        const int centre = designWindowedSincLowPass (340.0f, rate, low);
        const int length = low.getNumSamples();
        const float* h = low.getReadPointer (0);

        double lowSum = 0;
        for (int n = 0; n < length; ++n)
        {
            lowSum += h[n];
            if (n != centre)
            {
                // Strict comparison, so the centre tap must be the unique largest magnitude.
                EXPECT_LT (std::abs (h[n]), h[centre]);
            }
        }

        // Taps summing to 1 means the filter's gain at DC is unity.
        EXPECT_NEAR (lowSum, 1.0, 1e-5);
        EXPECT_NEAR (h[0], 0.0f, 1e-7f);
        EXPECT_NEAR (h[length - 1], 0.0f, 1e-7f);
    }
}
