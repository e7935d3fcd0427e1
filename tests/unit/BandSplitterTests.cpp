#include <gtest/gtest.h>

#include "dsp/FirDesign.h"
#include "pipeline/BandSplitter.h"

// No pass-through blocks while responses load: the very first block after each preparation
// splits with the response designed for the new rate.
TEST (BandSplitter, FirstBlockAfterPreparationSplitsWithTheNewResponse)
{
    BandSplitter splitter;

    struct Case { double rate; int maximumBlock; };
    for (const auto& c : { Case { 48000.0, 4096 }, Case { 192000.0, 65536 }, Case { 44100.0, 1000 } })
    {
        splitter.prepare ({ c.rate, (juce::uint32) c.maximumBlock, 1 });
        splitter.setHighBandDelay (0);

        juce::AudioBuffer<float> taps;
        const int centre = designWindowedSincLowPass (340.0f, c.rate, taps);
        ASSERT_EQ (splitter.getSplitFilterDelay(), centre);
        const int length = taps.getNumSamples();
        ASSERT_LE (length, c.maximumBlock);

        std::vector<float> low ((size_t) c.maximumBlock, 0.0f), nothing ((size_t) c.maximumBlock, 0.0f);
        low[0] = 1.0f;
        splitter.split (low.data(), c.maximumBlock);

        // With nothing in the low band, recombining returns the high band alone.
        splitter.recombine (nothing.data(), c.maximumBlock);

        for (int n = 0; n < c.maximumBlock; ++n)
        {
            const float h = n < length ? taps.getSample (0, n) : 0.0f;
            ASSERT_NEAR (low[(size_t) n], h, 1e-6f) << c.rate << " Hz, sample " << n;
            ASSERT_NEAR (nothing[(size_t) n], (n == centre ? 1.0f : 0.0f) - h, 1e-6f) << c.rate << " Hz, sample " << n;
        }
    }
}
