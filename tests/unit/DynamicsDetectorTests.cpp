/*
 * Checks a level detector that is prepared with a sample rate and then fed one control-rate sample
 * at a time through tick. Each test calls prepare before any tick, then reads back the gain it
 * settles on, its target, its envelope and its noise floor. The tone helper sets the sine's phase
 * from the control rate it is given, so the same count of ticks always covers the same number of
 * seconds.
 */
#include <gtest/gtest.h>

#include "pipeline/DynamicsDetector.h"

namespace
{
void tickTone (DynamicsDetector& detector, double seconds, float amplitude, double controlRate)
{
    // For example, 2.0 s at 4410 ticks a second gives 8820 ticks.
    const int ticks = (int) (seconds * controlRate);
    for (int n = 0; n < ticks; ++n)
        detector.tick (amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * n / controlRate));
}
} // namespace

TEST (DynamicsDetector, SettlesJustAboveTheCeilingOnASteadyToneAndDecaysOnSilence)
{
    DynamicsDetector detector;
    detector.prepare ({ 44100.0, 512, 1 });
    // The floor differs between the first prepare and a later one, checked as -75 dB further down.
    EXPECT_FLOAT_EQ (detector.getFloorDb(), -85.5f) << "first preparation rescales the floor from the old offset";

    tickTone (detector, 2.0, 0.5f, 4410.0);
    EXPECT_GT (detector.getDynamicsGainDb(), 13.5f);
    EXPECT_LT (detector.getDynamicsGainDb(), 14.5f);
    EXPECT_GT (detector.getDynamicsTargetDb(), 17.0f) << "the three stages ask for about 18.9 dB";

    tickTone (detector, 5.0, 0.0f, 4410.0);
    EXPECT_LT (detector.getDynamicsGainDb(), 0.01f);
    EXPECT_GE (detector.getDynamicsGainDb(), 0.0f);

    detector.prepare ({ 44100.0, 512, 1 });
    EXPECT_FLOAT_EQ (detector.getFloorDb(), -75.0f);
}

TEST (DynamicsDetector, StableAtEverySupportedRate)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        DynamicsDetector detector;
        detector.prepare ({ rate, 512, 1 });
        // The detector's lowpass must stay below half the control rate, the highest frequency that
        // rate can carry.
        EXPECT_LT (detector.getDetectorLowpassHz(), 0.5f * (float) detector.getControlRate()) << rate;

        // Full-scale square wave and noise: every reading stays finite and bounded.
        juce::Random random (1);
        for (int n = 0; n < (int) (5 * detector.getControlRate()); ++n)
        {
            // For 1000 ticks it sends a full-scale square that flips sign every 7 ticks, then 1000
            // ticks of uniform noise in [-1, 1), and this repeats.
            detector.tick (n % 2000 < 1000 ? ((n / 7) % 2 == 0 ? 1.0f : -1.0f) : 2.0f * random.nextFloat() - 1.0f);
            ASSERT_TRUE (std::isfinite (detector.getDynamicsGainDb())) << rate;
            ASSERT_LT (detector.getEnvelopeDb(), 20.0f) << rate;
        }

        // A single NaN sample, followed by ordinary input, must still leave a finite gain.
        detector.tick (std::numeric_limits<float>::quiet_NaN());
        tickTone (detector, 1.0, 0.5f, detector.getControlRate());
        EXPECT_TRUE (std::isfinite (detector.getDynamicsGainDb())) << rate;
    }
}

TEST (DynamicsDetector, SoftKneeCurve)
{
    DynamicsDetector detector;
    detector.prepare ({ 44100.0, 512, 1 });
    EXPECT_EQ (detector.gainReduction (-3.0f), 0.0f);
    EXPECT_FLOAT_EQ (detector.gainReduction (0.0f), 0.75f * 4.0f / 8.0f);
    // At 18 dB the reduction is 0.75 × 18 = 13.5 dB. At 0 dB the knee gives 0.375, and at -3 dB
    // there is none.
    EXPECT_FLOAT_EQ (detector.gainReduction (18.0f), 13.5f);
}
