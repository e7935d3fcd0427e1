/*
 * Exercises a crossfade that swaps a processed signal for a reference around a triggered sample.
 * prepare takes the ramp, hold and delay lengths, trigger marks the current sample, and process
 * mixes one sample or a whole block with per-sample trigger flags. The first test follows one
 * trigger through the delay, the hold and both ramps, and checks that no step is steeper than one
 * ramp allows. The second requires the block form to match the per-sample form bit for bit.
 */
#include <gtest/gtest.h>

#include "pipeline/ProtectionCrossfade.h"

#include <cmath>
#include <cstdint>
#include <vector>

TEST (ProtectionCrossfade, HidesTheDamagedSampleInsideTheHold)
{
    // 88.2 kHz: ramp 882, hold 176, delay 970.
    ProtectionCrossfade fade;
    // At 88.2 kHz these are 10 ms of ramp, about 2 ms of hold and 11 ms of delay.
    fade.prepare (882, 176, 970);

    const int damagedAt = 5000;
    std::vector<float> out;
    for (int n = 0; n < 9000; ++n)
    {
        if (n == damagedAt)
            fade.trigger();

        // Processed = 1 except the zeroed sample; reference = 0.5.
        out.push_back (fade.process (n == damagedAt ? 0.0f : 1.0f, 0.5f));
    }

    // The damaged sample reaches the output 970 samples after it went in.
    const int emerges = damagedAt + 970;
    EXPECT_EQ (out[(size_t) emerges], 0.5f) << "only the reference is heard when the damage comes out";
    // The 176-sample hold is centred on that sample, roughly 88 samples either side, so the output
    // is all reference from about +884 to +1057.
    EXPECT_EQ (out[(size_t) (damagedAt + 884)], 0.5f) << "the fade reached the reference about 88 samples earlier";
    EXPECT_EQ (out[(size_t) (damagedAt + 1057)], 0.5f) << "and rises only about 88 samples later";
    EXPECT_GT (out[(size_t) (damagedAt + 1059)], 0.5f);
    EXPECT_EQ (out[8999], 1.0f) << "back to the processed signal after the hold and the ramp";
    EXPECT_EQ (fade.getFadesStarted(), 1);

    // The largest step allowed is the 0.5 gap between the signals spread over the 882-sample ramp,
    // about 0.00057 per sample. A jump at the zeroed sample would break this.
    for (size_t n = 1000; n < out.size(); ++n) // once the delay has filled
        ASSERT_LE (std::abs (out[n] - out[n - 1]), 0.5f / 882.0f + 1e-6f) << n;
}

// The block form is the per-sample form, to the bit, with triggers anywhere in a block and
// blocks longer than its pieces.
TEST (ProtectionCrossfade, BlocksMatchTheSampleBySampleFade)
{
    constexpr int length = 6000;
    std::vector<float> processed (length), reference (length);
    std::vector<std::uint8_t> triggers (length, 0);
    for (int n = 0; n < length; ++n)
    {
        processed[(size_t) n] = std::sin (0.01f * (float) n);
        reference[(size_t) n] = 0.5f * std::cos (0.013f * (float) n);
    }
    // Triggers on back-to-back samples (100 and 101) and a trigger soon after another (1563 after
    // 1500) test retriggering.
    for (int at : { 100, 101, 1500, 1563, 4000 })
        triggers[(size_t) at] = 1;

    ProtectionCrossfade perSample;
    perSample.prepare (300, 60, 330);
    std::vector<float> expected (length);
    for (int n = 0; n < length; ++n)
    {
        if (triggers[(size_t) n] != 0)
            perSample.trigger();
        expected[(size_t) n] = perSample.process (processed[(size_t) n], reference[(size_t) n]);
    }

    // Block sizes run from 1 up to 1000, which is longer than ramp, hold and delay together (690).
    for (int block : { 1, 37, 64, 128, 1000 })
    {
        ProtectionCrossfade blocks;
        blocks.prepare (300, 60, 330);
        std::vector<float> output (processed);
        for (int start = 0; start < length; start += block)
        {
            const int count = std::min (block, length - start);
            // Processed audio is read from and written to the same buffer, so in-place use is
            // covered.
            blocks.process (output.data() + start, reference.data() + start, triggers.data() + start, output.data() + start, count);
        }
        // Exact vector equality, not a tolerance: block and per-sample forms must agree to the
        // bit.
        EXPECT_EQ (output, expected) << "blocks of " << block;
        EXPECT_EQ (blocks.getFadesStarted(), perSample.getFadesStarted());
    }
}
