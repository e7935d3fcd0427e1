#pragma once

#include <algorithm>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Decibels.h"
#include "dsp/FastMath.h"

/** Level-normalised saturator that grows harmonics of the emphasised low band.

    A follower (50 ms attack, 1 dB/s release) normalises the signal to about -16 dB before
    a tanh-like curve and to about -15 dB before a sine-like fold, so the amount of odd
    harmonics does not depend on the input level. The square term, added outside the
    normalisation, makes the second harmonic (its DC is removed downstream).
*/
class HarmonicSaturator
{
public:
    static constexpr float saturatorReferenceDb = -16.0f;
    static constexpr float sineReferenceDb = -15.0f;
    static constexpr float evenHarmonicOffsetDb = -6.5f;

    /** At the oversampled rate. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        const double oversampledSampleRate = spec.sampleRate;
        jassert (oversampledSampleRate > 0.0);
        saturatorLevelAttackCoeff = 1.0f - (float) std::exp (-20.0 / oversampledSampleRate);
        saturatorLevelFallDb = 1.0f / (float) oversampledSampleRate;
    }

    /** Forgets the level it followed. */
    void reset() noexcept
    {
        saturatorLevelDb = -60.0f;
        saturatorInputDb = -200.0f;
    }

    /** About 0.024: the square term's weight, relative to the normalised level. */
    static float evenHarmonicGain() noexcept
    {
        return Decibels::toGain (saturatorReferenceDb - 10.0f + evenHarmonicOffsetDb);
    }

    float process (float x, float evenGain) noexcept
    {
        saturatorInputDb = levelDbOf (x);
        saturatorLevelDb = follow (saturatorLevelDb, saturatorInputDb);
        return shape (x, saturatorLevelDb, evenGain);
    }

    /** The same, in place on a block. Only the follower depends on the sample before; the
        level measurement and the shaping depend on nothing but the sample and the follower's
        level, so they run as separate loops the compiler turns into vector code. `scratch`
        holds numSamples floats. */
    void process (float* samples, float* scratch, int numSamples, float evenGain) noexcept
    {
        if (numSamples <= 0)
            return;

        for (int i = 0; i < numSamples; ++i)
            scratch[i] = levelDbOf (samples[i]);

        saturatorInputDb = scratch[numSamples - 1];
        float levelDb = saturatorLevelDb;
        const float attackCoeff = saturatorLevelAttackCoeff, fallDb = saturatorLevelFallDb;

        for (int i = 0; i < numSamples; ++i)
            scratch[i] = levelDb = follow (levelDb, scratch[i], attackCoeff, fallDb);

        saturatorLevelDb = levelDb;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = shape (samples[i], scratch[i], evenGain);
    }

    float getSaturatorLevelDb() const noexcept { return saturatorLevelDb; }
    float getSaturatorInputDb() const noexcept { return saturatorInputDb; }

private:
    /** 20 log10 |x|, through an inline logarithm well inside 0.001 dB (dsp/FastMath.h): the
        library call costs more than the rest of the saturator. */
    static float levelDbOf (float x) noexcept
    {
        return Decibels::decibelsPerNeper * FastMath::fastLogOfMagnitude (x, 1e-21f);
    }

    float follow (float levelDb, float inputDb) const noexcept
    {
        return follow (levelDb, inputDb, saturatorLevelAttackCoeff, saturatorLevelFallDb);
    }

    static float follow (float levelDb, float inputDb, float attackCoeff, float fallDb) noexcept
    {
        return inputDb >= levelDb ? levelDb + (inputDb - levelDb) * attackCoeff
                                  : std::max (levelDb - fallDb, -60.0f);
    }

    static float shape (float x, float levelDb, float evenGain) noexcept
    {
        // The two references are 1 dB apart, so one exponential serves both gains. The follower
        // stays between -60 dB and the level of the guarded input (at most 3, +9.5 dB), so the
        // argument stays between -3 and +6 and needs no clamp.
        const float gainIn = FastMath::fastExpInRange ((saturatorReferenceDb - levelDb) * Decibels::nepersPerDecibel);
        const float gainOut = gainIn * oneDecibel;

        // The framework's [7/6] Pade forms of tanh and sin, written out so that the division
        // by each normalising gain joins the approximant's own division.
        const float u = gainIn * x;
        const float u2 = u * u;
        const float tanhNumerator = u * (135135.0f + u2 * (17325.0f + u2 * (378.0f + u2)));
        const float tanhDenominator = 135135.0f + u2 * (62370.0f + u2 * (3150.0f + 28.0f * u2));
        const float shaped = tanhNumerator / (tanhDenominator * std::max (gainIn, 1e-6f));

        const float s = (shaped + x * x * evenGain) * gainOut;
        const float s2 = s * s;
        const float sinNumerator = -s * (-11511339840.0f + s2 * (1640635920.0f + s2 * (-52785432.0f + s2 * 479249.0f)));
        const float sinDenominator = 11511339840.0f + s2 * (277920720.0f + s2 * (3177720.0f + s2 * 18361.0f));
        return sinNumerator / (sinDenominator * std::max (gainOut, 1e-6f));
    }

    static constexpr float oneDecibel = 1.12201845f; // 10^((sineReferenceDb - saturatorReferenceDb) / 20)

    float saturatorLevelAttackCoeff = 1.0f;
    float saturatorLevelFallDb = 0.0f;
    float saturatorLevelDb = -60.0f;
    float saturatorInputDb = -200.0f;
};
