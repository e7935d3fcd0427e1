/*
 * Checks that BypassCrossfade, given captured dry input of ones and silent wet output, reaches the
 * full dry level after about 882 frames, 20 ms at 44.1 kHz, in mono and in stereo, and applies the
 * same gain to every channel.
 */
#include <gtest/gtest.h>

#include "pipeline/BypassCrossfade.h"

TEST (BypassCrossfade, FadesEveryChannelTogetherInTwentyMilliseconds)
{
    for (int channels : { 1, 2 })
    {
        BypassCrossfade fade;
        fade.prepare ({ 44100.0, 1024, (juce::uint32) channels }, 0);

        juce::AudioBuffer<float> dry (channels, 1024), wet (channels, 1024);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (dry.getWritePointer (c), 1.0f, 1024);

        fade.captureDry (dry, channels, 1024);
        wet.clear();
        fade.process (wet, channels, 1024, true);

        // With wet = 0 and dry = 1 the output is the mix itself.
        int framesToFull = -1;
        // Counts frames from one; if no sample ever reaches 1.0 it stays -1 and the check below
        // fails.
        for (int i = 0; i < 1024 && framesToFull < 0; ++i)
            if (wet.getSample (0, i) >= 1.0f)
                framesToFull = i + 1;
        EXPECT_NEAR (framesToFull, 882, 1) << "20 ms at 44.1 kHz, whatever the channel count";

        for (int c = 1; c < channels; ++c)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (wet.getSample (c, i), wet.getSample (0, i));
    }
}
