#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <vector>

#include "dsp/AdaptiveFirConvolver.h"
#include "dsp/FirConvolver.h"
#include "dsp/FirDesign.h"

namespace
{
std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = 2.0f * random.nextFloat() - 1.0f;
    return x;
}

std::vector<float> splitResponse (double sampleRate)
{
    juce::AudioBuffer<float> taps;
    designWindowedSincLowPass (340.0f, sampleRate, taps);
    return { taps.getReadPointer (0), taps.getReadPointer (0) + taps.getNumSamples() };
}

/** Error of `output` against the direct convolution of `input` with `response`, in dB
    relative to the direct result: the worse of the RMS and the peak ratios. */
double errorDb (const std::vector<float>& output, const std::vector<float>& input, const std::vector<float>& response)
{
    double errorSquares = 0, referenceSquares = 0, worstError = 0, referencePeak = 0;

    for (size_t n = 0; n < input.size(); ++n)
    {
        double reference = 0;
        for (size_t k = 0; k < response.size() && k <= n; ++k)
            reference += (double) response[k] * (double) input[n - k];

        const double error = (double) output[n] - reference;
        errorSquares += error * error;
        referenceSquares += reference * reference;
        worstError = std::max (worstError, std::abs (error));
        referencePeak = std::max (referencePeak, std::abs (reference));
    }

    const double rmsDb = 10.0 * std::log10 (errorSquares / referenceSquares + 1e-300);
    const double peakDb = 20.0 * std::log10 (worstError / referencePeak + 1e-300);
    return std::max (rmsDb, peakDb);
}

/** Runs `input` through the convolver in blocks whose lengths `nextLength` picks. */
template <typename Convolver>
std::vector<float> convolveInBlocks (Convolver& convolver, const std::vector<float>& input, const std::function<int()>& nextLength)
{
    std::vector<float> output (input);
    for (size_t start = 0; start < output.size();)
    {
        const int length = std::min (nextLength(), (int) (output.size() - start));
        convolver.process (output.data() + start, length);
        start += (size_t) length;
    }
    return output;
}
} // namespace

TEST (FirConvolver, EqualsDirectConvolutionAtEveryBlockLength)
{
    const auto response = splitResponse (48000.0);
    const auto input = noise (40000, 1);

    // The length the host announced as its maximum, and the lengths it then sends.
    struct Case { int maximumBlock; bool randomLengths; };
    const Case cases[] = { { 1, false }, { 7, false }, { 64, false }, { 512, false }, { 4096, false }, { 16384, false },
                           { 512, true }, { 16384, true }, { 65536, true } };

    for (const auto& c : cases)
    {
        FirConvolver convolver;
        convolver.prepare (response.data(), (int) response.size(), c.maximumBlock);

        juce::Random random (c.maximumBlock);
        const auto output = convolveInBlocks (convolver, input, [&]
        {
            return c.randomLengths ? 1 + random.nextInt (random.nextBool() ? 64 : c.maximumBlock) : c.maximumBlock;
        });

        EXPECT_LT (errorDb (output, input, response), -120.0)
            << "maximum " << c.maximumBlock << (c.randomLengths ? ", random lengths" : "")
            << ", partition " << convolver.getPartitionSize();
    }
}

TEST (FirConvolver, AnyResponseLengthAndPartitionSize)
{
    const auto input = noise (12000, 2);

    // Responses shorter than, equal to and just over a partition, and the longest design in use.
    for (int length : { 1, 6, 64, 65, 1316, 2710 })
    {
        const auto response = noise (length, length);

        for (int partition : { 4, 64, 512, 2048 })
        {
            FirConvolver convolver;
            convolver.prepare (response.data(), length, 4096, partition);

            juce::Random random (length + partition);
            const auto output = convolveInBlocks (convolver, input, [&] { return 1 + random.nextInt (random.nextBool() ? 16 : 3000); });

            EXPECT_LT (errorDb (output, input, response), -120.0) << length << " taps, partition " << partition;
        }
    }
}

TEST (FirConvolver, ResetForgetsThePastAndPreparationTakesANewResponse)
{
    FirConvolver convolver;
    const auto first = noise (700, 3);
    convolver.prepare (first.data(), (int) first.size(), 256);

    auto signal = noise (5000, 4);
    convolver.process (signal.data(), (int) signal.size());

    // After a reset an impulse brings back the response alone, whatever came before.
    convolver.reset();
    std::vector<float> impulse (800, 0.0f);
    impulse[0] = 1.0f;
    convolver.process (impulse.data(), 33);
    convolver.process (impulse.data() + 33, 767);
    for (size_t n = 0; n < impulse.size(); ++n)
        ASSERT_NEAR (impulse[n], n < first.size() ? first[n] : 0.0f, 1e-6f) << n;

    // A second preparation starts over, with the new response from its first block on.
    const auto second = splitResponse (192000.0);
    convolver.prepare (second.data(), (int) second.size(), 65536);
    std::vector<float> again (3000, 0.0f);
    again[0] = 1.0f;
    convolver.process (again.data(), (int) again.size());
    for (size_t n = 0; n < again.size(); ++n)
        ASSERT_NEAR (again[n], n < second.size() ? second[n] : 0.0f, 1e-6f) << n;
}

// A host that announces 4096 samples, sends two such blocks, then 64 at a time, then 1024:
// the short partitions take over after a run of short blocks and hand back after a run of
// long ones, and the output stays the filter's throughout, across both hand-overs.
TEST (AdaptiveFirConvolver, FollowsTheBlocksSentAndStaysTheFilter)
{
    for (double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto response = splitResponse (rate);
        const auto input = noise (40000, 3);

        AdaptiveFirConvolver convolver;
        convolver.prepare (response.data(), (int) response.size(), 4096);
        const int announcedPartition = convolver.getPartitionSize();
        const int shortPartition = FirConvolver::choosePartitionSize ((int) response.size(), 1);
        ASSERT_LT (shortPartition, announcedPartition);

        std::vector<int> partitions;
        int sent = 0;
        const auto output = convolveInBlocks (convolver, input, [&]
        {
            partitions.push_back (convolver.getPartitionSize());
            const int length = sent < 8192 ? 4096 : (sent < 8192 + 12800 ? 64 : 1024);
            sent += length;
            return length;
        });

        EXPECT_LT (errorDb (output, input, response), -120.0);

        // Block 2 is the first short one; the switch comes after a run of them, and back.
        const int blocksBefore = AdaptiveFirConvolver::blocksBeforeSwitching;
        EXPECT_EQ (partitions[2 + blocksBefore - 1], announcedPartition);
        EXPECT_EQ (partitions[2 + blocksBefore], shortPartition);
        const int firstLong = 2 + 12800 / 64;
        EXPECT_EQ (partitions[(size_t) (firstLong + blocksBefore - 1)], shortPartition);
        EXPECT_EQ (partitions[(size_t) (firstLong + blocksBefore)], announcedPartition);
    }
}

// Sent the blocks it announced, it is the plain convolver, to the bit.
TEST (AdaptiveFirConvolver, TheAnnouncedBlocksNeverSwitch)
{
    const auto response = splitResponse (48000.0);
    const auto input = noise (20000, 4);

    for (int block : { 64, 512, 4096 })
    {
        FirConvolver plain;
        AdaptiveFirConvolver adaptive;
        plain.prepare (response.data(), (int) response.size(), block);
        adaptive.prepare (response.data(), (int) response.size(), block);

        EXPECT_EQ (convolveInBlocks (adaptive, input, [block] { return block; }),
                   convolveInBlocks (plain, input, [block] { return block; })) << "blocks of " << block;
    }
}
