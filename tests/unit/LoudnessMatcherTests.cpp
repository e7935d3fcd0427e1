/*
 * Tests the loudness matcher, whose measureInput reads a block before processing and whose
 * applyMakeUp then raises the processed block to give back lost level. LossyChain makes that loss
 * a fixed number of dB between the two calls, in the per-block order the matcher needs. The tests
 * check that the make-up rises slowly and stays within 0 to +3 dB, that it holds during input
 * silence and ignores empty blocks, and that the aligned input reading lags by the announced
 * latency whatever the block lengths.
 */
#include <gtest/gtest.h>

#include "pipeline/LoudnessMatcher.h"

namespace
{
/** Feeds steady noise in, and the same noise `lossDb` quieter out, as the dips would. */
struct LossyChain
{
    // A positive lossDb gives a gain below one, e.g. 1 dB gives about 0.891. A negative lossDb
    // makes the output louder than the input.
    explicit LossyChain (float lossDb) : loss (juce::Decibels::decibelsToGain (-lossDb))
    {
        // A latency of zero puts the input and output readings in step.
        matcher.prepare ({ 48000.0, 512, 1 }, 0.0f);
    }

    void run (double seconds, bool silentInput = false)
    {
        // Only whole blocks are run, e.g. 4 s gives 375 blocks of 512.
        const int blocks = (int) (seconds * 48000.0 / 512.0);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
                block.setSample (0, i, silentInput ? 0.0f : 0.3f * (2.0f * random.nextFloat() - 1.0f));

            matcher.measureInput (block, 512);
            block.applyGain (loss);
            matcher.applyMakeUp (block, 512);
        }
    }

    LoudnessMatcher matcher;
    juce::AudioBuffer<float> block { 1, 512 };
    // A fixed seed makes each run feed the same noise.
    juce::Random random { 3 };
    float loss;
};
} // namespace

TEST (LoudnessMatcher, GivesBackALossSlowlyAndWithinItsRange)
{
    LossyChain chain (1.0f);
    chain.run (4.0); // fill the 3 s windows
    const float start = chain.matcher.getMatchGainDb();
    chain.run (1.0);
    // The gain must creep towards the 1 dB loss, not jump to it.
    EXPECT_NEAR (chain.matcher.getMatchGainDb() - start, 0.08f, 0.02f) << "about T(1.25) x 0.1 dB in the first second";

    chain.run (40.0);
    // After another 40 s it has settled on the loss itself, within 0.1 dB.
    EXPECT_NEAR (chain.matcher.getMatchGainDb(), 1.0f, 0.1f);

    LossyChain big (6.0f);
    big.run (120.0);
    // A 6 dB loss lies beyond the ceiling, so the gain stops at exactly +3 dB.
    EXPECT_NEAR (big.matcher.getMatchGainDb(), 3.0f, 1e-4f) << "never above +3 dB";

    LossyChain louder (-2.0f);
    louder.run (20.0);
    // A -2 dB loss means the output is louder; the gain stays at exactly 0 rather than cutting.
    EXPECT_EQ (louder.matcher.getMatchGainDb(), 0.0f) << "never below 0 dB";
}

TEST (LoudnessMatcher, NoRiseDuringInputSilence)
{
    LossyChain chain (2.0f);
    chain.run (10.0);
    chain.run (3.5, true); // the 3 s windows empty out: the input now reads as silence
    const float before = chain.matcher.getMatchGainDb();
    // The gain must already have risen, or holding it would prove nothing.
    ASSERT_GT (before, 0.0f);
    ASSERT_LT (chain.matcher.getInputLoudnessAligned(), -120.0f);

    chain.run (10.0, true);
    // The tiny margin allows float rounding but no rise.
    EXPECT_LE (chain.matcher.getMatchGainDb(), before + 1e-6f);
}

TEST (LoudnessMatcher, ZeroLengthBlocksChangeNothing)
{
    LossyChain chain (1.0f);
    chain.run (6.0);
    const float before = chain.matcher.getMatchGainDb();
    juce::AudioBuffer<float> empty (1, 0);
    chain.matcher.applyMakeUp (empty, 0);
    EXPECT_EQ (chain.matcher.getMatchGainDb(), before);
    EXPECT_TRUE (std::isfinite (chain.matcher.getMatchGainDb()));
}

TEST (LoudnessMatcher, SilenceAfterPreparationLeavesTheGainAlone)
{
    LoudnessMatcher matcher;
    // Stereo with an 8617-sample latency, fed nothing but zeros.
    matcher.prepare ({ 48000.0, 512, 2 }, 8617.0f);
    juce::AudioBuffer<float> silence (2, 512);

    for (int b = 0; b < 500; ++b)
    {
        silence.clear();
        matcher.measureInput (silence, 512);
        matcher.applyMakeUp (silence, 512);
    }

    EXPECT_EQ (matcher.getMatchGainDb(), 0.0f);
    // Pure silence leaves the aligned reading at exactly -200 dB.
    EXPECT_EQ (matcher.getInputLoudnessAligned(), -200.0f);
}

TEST (LoudnessMatcher, TheInputReadingIsDelayedByTheLatencyInTimeWhateverTheBlocks)
{
    // Silence, then noise from sample `onset`: the aligned input reading may only wake up once
    // `latency` samples of time have passed since, however long the host's blocks are, within
    // one block and one 5 ms meter bin.
    constexpr double rate = 48000.0;
    // A fractional latency checks that the delay is measured in time and not rounded to blocks.
    constexpr float latency = 8617.5f;
    constexpr int onset = 20000;
    constexpr int bin = 240;

    struct Case { int announced; int shortest; int longest; };
    const Case cases[] = { { 512, 512, 512 },   // as announced
                           { 4096, 64, 64 },    // far shorter than announced
                           { 32, 32, 32 },      // a small maximum: 270 blocks of latency
                           { 512, 1, 512 } };   // any length

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("announced " + std::to_string (c.announced) + ", blocks of " + std::to_string (c.shortest) + " to "
                      + std::to_string (c.longest));
        LoudnessMatcher matcher;
        matcher.prepare ({ rate, (juce::uint32) c.announced, 1 }, latency);
        juce::AudioBuffer<float> block (1, c.longest);
        juce::Random random (5);
        int64_t time = 0;

        // The loop runs past onset + latency by four meter bins and two of the longest blocks, so
        // the wake-up check gets its turn.
        while (time < onset + (int64_t) latency + 4 * bin + 2 * c.longest)
        {
            // The block length is uniform in [shortest, longest]; equal bounds give a constant
            // length.
            const int n = c.shortest + random.nextInt (c.longest - c.shortest + 1);

            for (int i = 0; i < n; ++i)
                block.setSample (0, i, time + i >= onset ? 0.3f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);

            matcher.measureInput (block, n);
            time += n;
            const auto aligned = matcher.getInputLoudnessAligned();

            // Rewritten, the condition is time <= onset + latency - n. With 512-sample blocks the
            // reading must stay silent while time <= 28105.5.
            if ((double) time - latency <= onset - n)
            {
                ASSERT_LT (aligned, -199.0f) << "woke up early at sample " << time;
            }

            // With 512-sample blocks the reading must be awake once time >= 20000 + 480 + 512 +
            // 8617.5 = 29609.5.
            if ((double) time - latency >= onset + 2 * bin + c.longest)
            {
                ASSERT_GT (aligned, -60.0f) << "still asleep at sample " << time;
            }
        }
    }
}
