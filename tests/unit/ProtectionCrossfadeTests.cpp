#include <gtest/gtest.h>

#include "pipeline/ProtectionCrossfade.h"

TEST (ProtectionCrossfade, HidesTheDamagedSampleInsideTheHold)
{
    // 88.2 kHz: ramp 882, hold 176, delay 970.
    ProtectionCrossfade fade;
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

    const int emerges = damagedAt + 970;
    EXPECT_EQ (out[(size_t) emerges], 0.5f) << "only the reference is heard when the damage comes out";
    EXPECT_EQ (out[(size_t) (damagedAt + 884)], 0.5f) << "the fade reached the reference about 88 samples earlier";
    EXPECT_EQ (out[(size_t) (damagedAt + 1057)], 0.5f) << "and rises only about 88 samples later";
    EXPECT_GT (out[(size_t) (damagedAt + 1059)], 0.5f);
    EXPECT_EQ (out[8999], 1.0f) << "back to the processed signal after the hold and the ramp";
    EXPECT_EQ (fade.getFadesStarted(), 1);

    for (size_t n = 1000; n < out.size(); ++n) // once the delay has filled
        ASSERT_LE (std::abs (out[n] - out[n - 1]), 0.5f / 882.0f + 1e-6f) << n;
}
