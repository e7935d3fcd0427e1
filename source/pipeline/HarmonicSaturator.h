#pragma once

#include <algorithm>
#include <cmath>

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

    void prepare (double oversampledSampleRate) noexcept
    {
        saturatorLevelAttackCoeff = 1.0f - (float) std::exp (-20.0 / oversampledSampleRate);
        saturatorLevelFallDb = 1.0f / (float) oversampledSampleRate;
    }

    /** About 0.024: the square term's weight, relative to the normalised level. */
    static float evenHarmonicGain() noexcept
    {
        return Decibels::toGain (saturatorReferenceDb - 10.0f + evenHarmonicOffsetDb);
    }

    float process (float x, float evenGain) noexcept
    {
        // 20 log10 |x| and the gain below through inline approximations (dsp/FastMath.h, well
        // inside 0.001 dB): the library calls cost more than the rest of the saturator.
        saturatorInputDb = Decibels::decibelsPerNeper * FastMath::fastLog (std::max (std::abs (x), 1e-21f));

        if (saturatorInputDb >= saturatorLevelDb)
            saturatorLevelDb += (saturatorInputDb - saturatorLevelDb) * saturatorLevelAttackCoeff;
        else
            saturatorLevelDb = std::max (saturatorLevelDb - saturatorLevelFallDb, -60.0f);

        // The two references are 1 dB apart, so one exponential serves both gains.
        const float gainIn = FastMath::fastExp ((saturatorReferenceDb - saturatorLevelDb) * Decibels::nepersPerDecibel);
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

    float getSaturatorLevelDb() const noexcept { return saturatorLevelDb; }
    float getSaturatorInputDb() const noexcept { return saturatorInputDb; }

private:
    static constexpr float oneDecibel = 1.12201845f; // 10^((sineReferenceDb - saturatorReferenceDb) / 20)

    float saturatorLevelAttackCoeff = 1.0f;
    float saturatorLevelFallDb = 0.0f;
    float saturatorLevelDb = -60.0f;
    float saturatorInputDb = -200.0f;
};
