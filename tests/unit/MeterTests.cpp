#include <gtest/gtest.h>

#include "dsp/LevelMeter.h"
#include "dsp/LoudnessMeter.h"

namespace
{
juce::AudioBuffer<float> sineBlock (int channels, int activeChannel, int length, double rate, double frequency, int offset)
{
    juce::AudioBuffer<float> block (channels, length);
    block.clear();
    for (int i = 0; i < length; ++i)
        block.setSample (activeChannel, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (offset + i) / rate));
    return block;
}

float loudnessOfFullScaleSine (int channels, int activeChannel)
{
    LoudnessMeter meter;
    meter.prepare ({ 48000.0, 512, (juce::uint32) channels });
    for (int b = 0; b < 4 * 48000 / 512; ++b)
        meter.process (sineBlock (channels, activeChannel, 512, 48000.0, 1000.0, b * 512));
    return meter.getLoudness();
}
} // namespace

TEST (LoudnessMeter, ReadsTheWorkedFigures)
{
    LoudnessMeter unprepared;
    EXPECT_EQ (unprepared.getLoudness(), -200.0f);

    // Mean square 0.5, +0.65 dB of weighting at 1 kHz, offset -0.621.
    const float stereo = loudnessOfFullScaleSine (2, 0);
    EXPECT_NEAR (stereo, -3.0f, 0.1f);

    // Surround channels 4 and 5 weigh 1.4 times more.
    EXPECT_NEAR (loudnessOfFullScaleSine (6, 4) - loudnessOfFullScaleSine (6, 0), 10.0f * std::log10 (1.4f), 0.01f);

    LoudnessMeter silent;
    silent.prepare ({ 44100.0, 512, 2 });
    juce::AudioBuffer<float> zeros (2, 512);
    zeros.clear();
    for (int b = 0; b < 300; ++b)
        silent.process (zeros);
    EXPECT_EQ (silent.getLoudness(), -200.0f);

    EXPECT_EQ (silent.getBins().getBinLength(), 220);
}

TEST (LoudnessMeter, BinsFollowSampleTimeNotBlocks)
{
    LoudnessMeter meter;
    meter.prepare ({ 48000.0, 1000, 1 });
    meter.process (sineBlock (1, 0, 1000, 48000.0, 100.0, 0));
    EXPECT_EQ (meter.getBins().getWriteIndex (0), 4);
    EXPECT_EQ (meter.getBins().getSampleCount (0), 40);
}

TEST (LevelMeter, ReadsPlainLevelAndRecoversFromBadSamples)
{
    LevelMeter unprepared;
    EXPECT_EQ (unprepared.getLevelDb(), -200.0f);

    LevelMeter meter;
    meter.prepare ({ 48000.0, 512, 1 }, 0.1f);
    EXPECT_EQ (meter.getBins().getNumBins(), 20);

    juce::AudioBuffer<float> block (1, 480);
    auto feed = [&] (float value, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::FloatVectorOperations::fill (block.getWritePointer (0), value, 480);
            meter.process (block);
        }
    };

    feed (0.25f, 20);
    EXPECT_NEAR (meter.getLevelDb(), 20.0f * std::log10 (0.25f), 0.01f);

    feed (0.0f, 20);
    EXPECT_EQ (meter.getLevelDb(), -200.0f);

    // A NaN spoils its own bins only; once the window has moved on, it is forgotten.
    block.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
    meter.process (block);
    feed (0.5f, 30);
    EXPECT_NEAR (meter.getLevelDb(), 20.0f * std::log10 (0.5f), 0.01f);

    // Missing channels and empty blocks are harmless.
    meter.process (nullptr, 0, 0);
    juce::AudioBuffer<float> empty (1, 0);
    meter.process (empty);
    EXPECT_NEAR (meter.getLevelDb(), 20.0f * std::log10 (0.5f), 0.01f);
}

// Readings between blocks reuse the complete bins' last sum, and a stereo pair is weighted
// and binned in one loop: each channel must read exactly what it reads alone, at every block
// length, including blocks that take the whole ring round to the same bin.
TEST (LoudnessMeter, StereoPairAndKeptTotalsReadExactlyAsEachChannelAlone)
{
    const double rate = 48000.0;
    const int total = 400000;
    auto input = sineBlock (2, 0, total, rate, 55.0, 0);
    const auto right = sineBlock (1, 0, total, rate, 1300.0, 7);
    input.copyFrom (1, 0, right, 0, 0, total);
    input.applyGain (0, 200000, total - 200000, 0.0f); // the left falls silent half way

    for (const int length : { 1, 37, 240, 512, 4096, 150000 })
    {
        SCOPED_TRACE (length);
        LoudnessMeter pair, alone[2];
        pair.prepare ({ rate, (juce::uint32) length, 2 });
        for (auto& meter : alone)
            meter.prepare ({ rate, (juce::uint32) length, 1 });

        for (int start = 0; start + length <= total; start += length)
        {
            float* channels[] = { input.getWritePointer (0, start), input.getWritePointer (1, start) };
            pair.process (juce::AudioBuffer<float> (channels, 2, length));
            alone[0].process (juce::AudioBuffer<float> (channels, 1, length));
            alone[1].process (juce::AudioBuffer<float> (channels + 1, 1, length));

            if (length >= 512 || start % 4800 < length)
            {
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (pair.getBins().meanSquare (c), alone[c].getBins().meanSquare (0)) << start << " " << c;
            }
        }
    }
}

TEST (LevelMeter, BlockThatWrapsTheWholeRingReadsItsOwnLevel)
{
    LevelMeter meter;
    meter.prepare ({ 48000.0, 8192, 1 }, 0.1f); // 20 bins of 240: 4800 samples

    juce::AudioBuffer<float> block (1, 4800);
    block.clear();
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.5f, 4800);
    meter.process (block);
    EXPECT_NEAR (meter.getLevelDb(), 20.0f * std::log10 (0.5f), 0.01f);

    block.clear();
    meter.process (block); // back to the same bin, every complete bin now silent
    EXPECT_EQ (meter.getLevelDb(), -200.0f);
}

// The complete bins' total follows each bin by an addition and a subtraction, and is summed
// afresh once per turn of the ring and whenever a bin leaving would cancel most of it: a
// reading must stay what a fresh sum of the same float bins gives, through a loud passage
// leaving the window, digital silence (which must read the floor exactly) and a bad sample.
TEST (SlidingBinRing, KeptTotalReadsAsAFreshSumOfTheCompleteBins)
{
    constexpr double rate = 48000.0;
    constexpr int numBins = 60;
    SlidingBinRing ring;
    ring.prepare (1, rate, numBins);
    const int binLength = ring.getBinLength();

    std::vector<float> bins; // every completed bin's sum, as the ring sums it in float
    float filling = 0.0f;
    juce::Random random (3);
    const auto levelAt = [] (int bin)
    {
        if (bin < 100) return 1.0f;  // loud
        if (bin < 140) return 1e-5f; // quiet while the loud bins leave (their last at bin 159)
        if (bin < 210) return 0.0f;  // silence: the window holds only silence from bin 199
        if (bin == 220) return std::numeric_limits<float>::quiet_NaN();
        if (bin < 280) return 0.3f;  // a bad bin amid sound
        return 0.0f;                 // silence for good
    };

    for (int bin = 0; bin < 400; ++bin)
    {
        std::vector<float> block ((size_t) binLength);
        for (auto& x : block)
            x = levelAt (bin) * (2.0f * random.nextFloat() - 1.0f);

        // Fed in two uneven pieces, read after each.
        for (auto [from, to] : { std::pair { 0, 7 }, std::pair { 7, binLength } })
        {
            const float* channel = block.data() + from;
            ring.accumulate (&channel, 1, to - from);
            for (int i = from; i < to; ++i)
                filling += block[(size_t) i] * block[(size_t) i];
            if (to == binLength)
            {
                bins.push_back (filling);
                filling = 0.0f;
            }

            double expected = 0.0;
            for (size_t k = bins.size() > (size_t) numBins - 1 ? bins.size() - (numBins - 1) : 0; k < bins.size(); ++k)
                expected += bins[k];
            const float mean = (float) (expected / ((numBins - 1) * binLength));
            const float reading = ring.meanSquare (0);

            if (std::isnan (mean))
                ASSERT_EQ (reading, 1e-21f) << "a bad bin in the window reads the floor, bin " << bin;
            else if (mean <= 1e-21f)
                ASSERT_EQ (reading, 1e-21f) << "silence reads the floor exactly, bin " << bin;
            else
                ASSERT_NEAR (reading / mean, 1.0f, 1e-6f) << "bin " << bin;
        }
    }
}
