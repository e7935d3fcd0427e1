#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "dsp/HalfBandOversampler.h"
#include "support/Harness.h"

// Our half-band pair must be the framework's 2x equiripple stage in all but the order of its
// additions: same taps, same latency, outputs equal to float rounding.
TEST (HalfBandOversampler, MatchesTheFrameworkStageAtEveryBlockLength)
{
    constexpr int maximumBlock = 512;
    juce::dsp::Oversampling<float> reference (1);
    reference.clearOversamplingStages();
    reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
    reference.initProcessing (maximumBlock);

    HalfBandOversampler ours;
    ours.prepare (maximumBlock);
    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

    // Full-scale noise with a loud low tone, through block lengths from 1 to the maximum.
    auto input = Signals::whiteNoise (48000, 0.7f, 3);
    const auto tone = Signals::sine (80.0, 48000.0, (int) input.size(), 0.3f);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += tone[i];

    juce::Random random (11);
    double worstUp = 0, worstDown = 0;
    std::vector<float> downOurs (maximumBlock), downReference (maximumBlock);

    for (int start = 0; start < (int) input.size();)
    {
        const int length = std::min ((int) input.size() - start, start < 2000 ? 1 + start % 7 : 1 + random.nextInt (maximumBlock));
        const float* in = input.data() + start;

        float* up = ours.up (in, length);
        const float* channels[] = { in };
        auto referenceUp = reference.processSamplesUp (juce::dsp::AudioBlock<const float> (channels, 1, (size_t) length));
        float* upReference = referenceUp.getChannelPointer (0);

        for (int i = 0; i < 2 * length; ++i)
        {
            worstUp = std::max (worstUp, (double) std::abs (up[i] - upReference[i]));

            // A non-linearity in between, as the low-band chain has, fed identically to both.
            up[i] = upReference[i] = std::tanh (3.0f * up[i]);
        }

        ours.down (downOurs.data(), length);
        float* outChannels[] = { downReference.data() };
        juce::dsp::AudioBlock<float> downBlock (outChannels, 1, (size_t) length);
        reference.processSamplesDown (downBlock);

        for (int i = 0; i < length; ++i)
            worstDown = std::max (worstDown, (double) std::abs (downOurs[(size_t) i] - downReference[(size_t) i]));

        start += length;
    }

    EXPECT_LT (worstUp, 1e-6);
    EXPECT_LT (worstDown, 1e-6);
}
