/*
 * Checks the FastMath log and exp approximations against double-precision library results over
 * sampled float bit patterns. It also checks that the HarmonicSaturator's level follower and
 * output match the same arithmetic rebuilt with std::log10, std::exp and the juce
 * FastMathApproximations. The two helpers reinterpret a float as its 32-bit pattern and back, so
 * loops can walk floats in the order of their bit patterns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <juce_dsp/juce_dsp.h>

#include "dsp/FastMath.h"
#include "pipeline/HarmonicSaturator.h"

namespace
{
// memcpy moves the raw bits without the aliasing problems a pointer cast would bring.
float floatFromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

// The stated bounds, over the whole stated ranges: every 61st float, which touches every
// binade and every stretch of every mantissa, plus the ends.
TEST (FastMath, LogWithinItsBoundForEveryPositiveNormalFloat)
{
    double worst = 0.0;
    // 0x00800000 is the smallest positive normal float and 0x7f800000 is +infinity, so the loop
    // covers every positive normal float in increasing order.
    for (std::uint32_t bits = 0x00800000; bits < 0x7f800000; bits += 61)
    {
        const float x = floatFromBits (bits);
        // Absolute rather than relative error, since log crosses zero at 1 and a relative error
        // there would blow up.
        worst = std::max (worst, std::abs ((double) FastMath::fastLog (x) - std::log ((double) x)));
    }

    for (float x : { std::numeric_limits<float>::min(), 1.0f, 1e-21f, std::numeric_limits<float>::max() })
        worst = std::max (worst, std::abs ((double) FastMath::fastLog (x) - std::log ((double) x)));

    EXPECT_LT (worst, 1e-5);
    // Exact equality: log of 1 must come out as exactly 0.
    EXPECT_EQ (FastMath::fastLog (1.0f), 0.0f);
}

TEST (FastMath, ExpWithinItsBoundFromMinus87To88AndClampedOutside)
{
    double worst = 0.0;
    auto check = [&worst] (float x)
    {
        const double exact = std::exp ((double) x);
        // Relative error, since exp spans many orders of magnitude across the tested range.
        worst = std::max (worst, std::abs ((double) FastMath::fastExp (x) - exact) / exact);
    };

    for (std::uint32_t bits = 0; bits <= bitsOf (88.0f); bits += 61)
        check (floatFromBits (bits));
    // 0x80000000 is -0; for negative floats the bit pattern grows with magnitude, so this walks
    // from -0 down to -87.
    for (std::uint32_t bits = 0x80000000; bits <= bitsOf (-87.0f); bits += 61)
        check (floatFromBits (bits));
    for (float x : { -87.0f, 88.0f, 0.0f, -0.0f })
        check (x);

    EXPECT_LT (worst, 1e-5);
    // Beyond the tested range the result is clamped: finite for huge inputs and still positive for
    // very negative ones.
    EXPECT_TRUE (std::isfinite (FastMath::fastExp (1000.0f)));
    EXPECT_GT (FastMath::fastExp (-1000.0f), 0.0f);
}

// The saturator's level follower and gains against the same arithmetic through the library's
// log10 and exp, on a signal that sweeps its level over the follower's whole range.
TEST (FastMath, SaturatorFollowerAndOutputStayWithinAThousandthOfADecibel)
{
    constexpr double rate = 96000.0;
    HarmonicSaturator saturator;
    saturator.prepare ({ rate, 1024, 1 });
    // One-pole attack coefficient; at 96000 Hz, 20/96000 is about 2.08e-4, so each sample moves
    // the level about 0.02 % of the way to the input.
    const float attack = 1.0f - (float) std::exp (-20.0 / rate);
    // Release is linear at 1/rate dB per sample, which is 1 dB per second.
    const float fall = 1.0f / (float) rate;
    const float evenGain = HarmonicSaturator::evenHarmonicGain();

    float levelDb = -60.0f;
    double worstLevelDb = 0.0, worstOutput = 0.0;

    for (int i = 0; i < 20 * (int) rate; ++i)
    {
        // -80 dB to +9 dB and back, at 100 Hz: the follower attacks and releases throughout.
        const double envelopeDb = -80.0 + 89.0 * 0.5 * (1.0 - std::cos (2.0 * 3.14159265358979 * i / (4.0 * rate)));
        const float x = (float) (std::pow (10.0, envelopeDb / 20.0) * std::sin (2.0 * 3.14159265358979 * 100.0 * i / rate));

        const float inputDb = 20.0f * std::log10 (std::max (std::abs (x), 1e-21f));
        levelDb = inputDb >= levelDb ? levelDb + (inputDb - levelDb) * attack : std::max (levelDb - fall, -60.0f);
        // 0.115129255 is ln(10)/20, which turns a dB difference into the exponent of a gain, so
        // exp gives 10^(dB/20).
        const float gainIn = std::exp ((HarmonicSaturator::saturatorReferenceDb - levelDb) * 0.115129255f);
        const float gainOut = std::exp ((HarmonicSaturator::sineReferenceDb - levelDb) * 0.115129255f);
        const float shaped = juce::dsp::FastMathApproximations::tanh (gainIn * x) / gainIn;
        const float reference = juce::dsp::FastMathApproximations::sin ((shaped + x * x * evenGain) * gainOut) / gainOut;

        const float output = saturator.process (x, evenGain);
        worstLevelDb = std::max (worstLevelDb, (double) std::abs (saturator.getSaturatorLevelDb() - levelDb));
        worstOutput = std::max (worstOutput, std::abs ((double) output - reference) / std::max (1e-12, (double) std::abs (reference)));
    }

    EXPECT_LT (worstLevelDb, 0.001);
    EXPECT_LT (worstOutput, 1e-4) << "output gains within 1e-4 relative";
}
