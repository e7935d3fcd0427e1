#include "dsp/IirHalfBandOversampler.h"

#include <algorithm>
#include <cmath>

std::vector<double> IirHalfBandOversampler::design (int numSections, double transitionWidth)
{
    // The classic elliptic half-band: the selectivity from the band edges 0.25 -+ width / 2,
    // its nome by the fast-converging series, then each allpass pole from the theta functions
    // of the elliptic filter of order 2 n + 1.
    const double pi = 3.14159265358979323846;
    double k = std::tan ((1.0 - 2.0 * transitionWidth) * pi / 4.0);
    k *= k;
    const double complementRoot = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - complementRoot) / (1.0 + complementRoot);
    const double e4 = std::pow (e, 4.0);
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    const int order = 2 * numSections + 1;

    std::vector<double> coefficients;
    for (int i = 1; i <= numSections; ++i)
    {
        double numerator = 0.0, denominator = 0.0, sign = 1.0;
        for (int m = 0; m < 40; ++m, sign = -sign)
            numerator += sign * std::pow (q, m * (m + 1)) * std::sin ((2 * m + 1) * i * pi / order);
        sign = -1.0;
        for (int m = 1; m < 40; ++m, sign = -sign)
            denominator += sign * std::pow (q, m * m) * std::cos (2 * m * i * pi / order);

        const double w = 2.0 * std::pow (q, 0.25) * numerator / (1.0 + 2.0 * denominator);
        const double w2 = w * w;
        const double x = std::sqrt ((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        coefficients.push_back ((1.0 - x) / (1.0 + x));
    }

    std::sort (coefficients.begin(), coefficients.end());
    return coefficients;
}

void IirHalfBandOversampler::assign (const std::vector<double>& coefficients, AllpassChain& even, AllpassChain& odd)
{
    even = {};
    odd = {};
    for (size_t i = 0; i < coefficients.size() && i < 2 * (size_t) maxSections; ++i)
    {
        auto& chain = i % 2 == 0 ? even : odd;
        chain.coefficient[(size_t) chain.count++] = (float) coefficients[i];
    }
}

void IirHalfBandOversampler::prepare (int maximumBlockSize, int numSections, double transitionWidth)
{
    const auto coefficients = design (std::clamp (numSections, 1, 2 * maxSections), transitionWidth);
    assign (coefficients, upEven, upOdd);
    assign (coefficients, downEven, downOdd);
    oversampled.assign ((size_t) std::max (1, maximumBlockSize) * 2, 0.0f);
}

void IirHalfBandOversampler::reset() noexcept
{
    for (auto* chain : { &upEven, &upOdd, &downEven, &downOdd })
        chain->reset();
    std::fill (oversampled.begin(), oversampled.end(), 0.0f);
}

float* IirHalfBandOversampler::up (const float* input, int numSamples) noexcept
{
    // The zero-stuffed stream meets A0 on its even samples and A1 on its odd ones; the
    // factor two of the half-band's gain keeps the level.
    float* output = oversampled.data();
    for (int i = 0; i < numSamples; ++i)
    {
        output[2 * i] = upEven.process (input[i]);
        output[2 * i + 1] = upOdd.process (input[i]);
    }
    return output;
}

void IirHalfBandOversampler::down (float* output, int numSamples) noexcept
{
    // The newer sample of each pair goes through A0, the older one (a sample earlier) through A1.
    const float* input = oversampled.data();
    for (int i = 0; i < numSamples; ++i)
        output[i] = 0.5f * (downEven.process (input[2 * i + 1]) + downOdd.process (input[2 * i]));
}
