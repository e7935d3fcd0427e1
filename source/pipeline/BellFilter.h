#pragma once

#include <cmath>

/** Peaking filter as a trapezoidal-integrated state-variable filter, in double precision.

    Coefficients may change on every sample while the two integrator states run on, which
    is what lets the bells follow a moving frequency without zipper noise. Because
    k = 1 / (Q A), bells of +X dB and -X dB at the same centre and Q are exact inverses.
*/
struct BellFilter
{
    double A = 0.0, g = 0.0, k = 0.0, c1 = 0.0, m1 = 0.0, m2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double ic1eq = 0.0, ic2eq = 0.0;

    /** Pre-warped design at the given rate; the states are left alone. */
    void design (float centreHz, float gainDb, float q, double sampleRate) noexcept
    {
        const double amplitude = amplitudeFor (gainDb);
        design (amplitude, 1.0 / amplitude, warpedFrequency (centreHz, sampleRate), 1.0 / (double) q);
    }

    /** The same design from precomputed parts, so that bells sharing a centre, a gain or a Q
        work out the costly parts once: k = 1 / (Q A) is taken as (1 / Q) (1 / A). */
    void design (double amplitude, double inverseAmplitude, double warped, double inverseQ) noexcept
    {
        A = amplitude;
        g = warped;
        k = inverseQ * inverseAmplitude;
        a1 = 1.0 / (1.0 + g * (g + k));
        c1 = g * (g + k) * a1;
        a2 = g * a1;
        a3 = g * a2;
        m1 = inverseQ * A - k;
        m2 = 0.0;
    }

    /** 10^(gainDb / 40), through exp, which costs a fraction of pow. */
    static double amplitudeFor (float gainDb) noexcept { return std::exp ((double) gainDb * (0.025 * 2.302585092994046)); }

    static double warpedFrequency (float centreHz, double sampleRate) noexcept
    {
        return warpedFrequencyPerRate (centreHz, 1.0 / sampleRate);
    }

    /** The same with the rate's reciprocal, so that designs redone every sample multiply
        rather than divide (a difference of one rounding, far inside 1e-9). */
    static double warpedFrequencyPerRate (float centreHz, double inverseSampleRate) noexcept
    {
        const double w = (double) (3.1415927f * centreHz) * inverseSampleRate;

        // The bells live far below Nyquist, where four terms of tan's Taylor series are
        // exact to 1e-12 relative (to double precision where the bells usually sit) at a
        // fraction of the library call's cost; they are redesigned every sample.
        if (std::abs (w) < 0.05)
        {
            const double w2 = w * w;
            return w * (1.0 + w2 * (1.0 / 3.0 + w2 * (2.0 / 15.0 + w2 * (17.0 / 315.0))));
        }

        return std::tan (w);
    }

    /** The part of the design the per-sample step reads, so that a block can be run with
        the design each of its samples had.

        The step is the same trapezoidal filter written as a state-space update:
            d     = x - ic2
            ic1' = a11 ic1 + g2 d                 (a11 = 1 - 2 c1, g2 = 2 a2)
            ic2' = a22 ic2 + (b2 x + g2 ic1)      (a22 = 1 - 2 a3, b2 = 2 a3)
            y     = x + p ic1 + r d                (p = m1 (1 - c1), r = m1 a2; m2 is 0 in a bell)
        Worked out from the increments the textbook form adds, a state waits on one multiply
        and one or two adds per sample instead of five dependent operations, and the three
        bells in series run several samples side by side. The two forms differ by rounding in
        double precision only (relative 1e-15 of the states). */
    struct Step
    {
        double a11 = 1.0, g2 = 0.0, a22 = 1.0, b2 = 0.0, p = 0.0, r = 0.0;
    };

    Step step() const noexcept { return { 1.0 - 2.0 * c1, 2.0 * a2, 1.0 - 2.0 * a3, 2.0 * a3, m1 * (1.0 - c1), m1 * a2 }; }

    float process (float input, const Step& s) noexcept
    {
        const double x = input;
        const double d = x - ic2eq;
        const double y = x + s.p * ic1eq + s.r * d;
        const double nextIc2 = s.a22 * ic2eq + (s.b2 * x + s.g2 * ic1eq);
        ic1eq = s.a11 * ic1eq + s.g2 * d;
        ic2eq = nextIc2;
        return (float) y;
    }

    float process (float input) noexcept { return process (input, step()); }

    void reset() noexcept { ic1eq = ic2eq = 0.0; }
};

/** Two bells in series, run side by side in the two lanes of a vector: the first bell on one
    sample while the second takes the sample before, which the first handed on a step
    earlier. Each lane's arithmetic is BellFilter::process's, operation for operation, so
    the two bells give exactly what they give one after the other; the pair costs about what
    one bell does. (Vector extensions of GCC and Clang, the compilers this project builds with.) */
struct BellPair
{
    using Lanes = double __attribute__ ((vector_size (16)));

    Lanes ic1 {}, ic2 {};

    BellPair (const BellFilter& first, const BellFilter& second) noexcept
        : ic1 { first.ic1eq, second.ic1eq }, ic2 { first.ic2eq, second.ic2eq } {}

    /** Hands the states back to the filters that keep the designs. */
    void keepStates (BellFilter& first, BellFilter& second) const noexcept
    {
        first.ic1eq = ic1[0];
        first.ic2eq = ic2[0];
        second.ic1eq = ic1[1];
        second.ic2eq = ic2[1];
    }

    Lanes process (Lanes x, const BellFilter::Step& first, const BellFilter::Step& second) noexcept
    {
        const Lanes a11 { first.a11, second.a11 }, g2 { first.g2, second.g2 }, a22 { first.a22, second.a22 };
        const Lanes b2 { first.b2, second.b2 }, p { first.p, second.p }, r { first.r, second.r };
        const Lanes d = x - ic2;
        const Lanes y = x + p * ic1 + r * d;
        const Lanes nextIc2 = a22 * ic2 + (b2 * x + g2 * ic1);
        ic1 = a11 * ic1 + g2 * d;
        ic2 = nextIc2;
        return y;
    }

    /** Starts one lane again from rest. */
    void resetLane (int lane) noexcept
    {
        ic1[lane] = 0.0;
        ic2[lane] = 0.0;
    }

    void reset() noexcept { ic1 = ic2 = Lanes {}; }
};
