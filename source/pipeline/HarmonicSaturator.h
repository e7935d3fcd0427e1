#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/Decibels.h"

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
        using Approximations = juce::dsp::FastMathApproximations;

        // 20 log10 |x|, through the natural logarithm, which costs a fraction of log10.
        saturatorInputDb = 8.685889638f * std::log (std::max (std::abs (x), 1e-21f));

        if (saturatorInputDb >= saturatorLevelDb)
            saturatorLevelDb += (saturatorInputDb - saturatorLevelDb) * saturatorLevelAttackCoeff;
        else
            saturatorLevelDb = std::max (saturatorLevelDb - saturatorLevelFallDb, -60.0f);

        // The two references are 1 dB apart, so one exponential serves both gains.
        const float gainIn = std::exp ((saturatorReferenceDb - saturatorLevelDb) * 0.115129255f);
        const float gainOut = gainIn * oneDecibel;

        const float shaped = Approximations::tanh (gainIn * x) / std::max (gainIn, 1e-6f);
        const float folded = (shaped + x * x * evenGain) * gainOut;
        return Approximations::sin (folded) / std::max (gainOut, 1e-6f);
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
