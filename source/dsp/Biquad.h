#pragma once

#include <juce_dsp/juce_dsp.h>

/** A second-order section in transposed direct form II, as an order-2 juce::dsp::IIR::Filter
    computes it but for the order of one sum, with its coefficients held by value. Samples pass
    in and out as float; coefficients and states are held in `Precision`.

    The framework's filter reaches its coefficients through a shared object and checks their
    order on every sample; this one is inlined into the per-sample loops it runs in.
*/
template <typename Precision>
struct BiquadSection
{
    Precision b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    Precision s1 = 0, s2 = 0;

    /** Takes the normalised coefficients of a second-order design; the state is left alone. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<Precision>& coefficients) noexcept
    {
        jassert (coefficients.getFilterOrder() == 2);
        const auto* c = coefficients.getRawCoefficients();
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    float processSample (float input) noexcept
    {
        const Precision x = input;
        const Precision y = b0 * x + s1;
        // b1 x + s2 is known before y: from one output to the next the chain of dependent
        // steps is then a multiply and two additions instead of three.
        s1 = (b1 * x + s2) - (a1 * y);
        s2 = (b2 * x) - (a2 * y);
        return (float) y;
    }

    void reset() noexcept { s1 = s2 = 0; }
};

using Biquad = BiquadSection<float>;

/** For a very low corner against the sample rate (a DC blocker at a few hertz, oversampled)
    the poles sit so close to 1 that single precision can neither hold the design (the filter
    that runs has another corner and Q) nor keep its rounding from being amplified below the
    corner by orders of magnitude. */
using PreciseBiquad = BiquadSection<double>;
