#include "pipeline/DisplayCurves.h"

#include "dsp/FastMath.h"
#include "dsp/SharedFloats.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

DisplayCurves::DisplayCurves() noexcept
{
    // f = 20 * 10^(i / 398): 20 Hz at i = 0, 200 Hz at i = 398. The constants are the
    // single-precision ln(1000) / 1194 and ln 20, so the grid is the same on every build.
    for (int i = 0; i < numPoints; ++i)
    {
        const float f = std::exp (0.0057853898f * (float) i + 2.9957323f);
        displayFrequenciesHz[(size_t) i] = (double) f;
        displayFrequencies[(size_t) i] = f;
        displayLogPositions[(size_t) i] = std::log10 (f) * 1.0000001f - 1.3010302f;
        naturalLogFrequencies[(size_t) i] = std::log (f);
    }

    // Half way between 1 and the ratio of two neighbouring grid points: a point closer
    // than half a grid step to a dip centre shows the full depth.
    dipnessThreshold = (float) (0.5 * displayFrequenciesHz[0] / displayFrequenciesHz[1] + 0.5);
    logDipnessThreshold = std::log (dipnessThreshold);
}

void DisplayCurves::prepare (const juce::dsp::ProcessSpec& oversampledSpec) noexcept
{
    const double oversampledSampleRate = oversampledSpec.sampleRate;
    jassert (oversampledSampleRate > 0.0);
    curveRefreshSamples = juce::roundToInt (oversampledSampleRate * 0.02);
}

void DisplayCurves::refresh (float dipGain, float peakQ, float dipFrequencyLow, float dipFrequencyHigh) noexcept
{
    const float exponent = std::sqrt (dipGain) * 2.5f * peakQ;

    // Both dips are worked out aside and the shared curve gets each point once, complete: the
    // editor may copy it at any moment and must never see a point with one dip only.
    writeDip (lowerDipCurve.data(), dipFrequencyLow, dipGain, exponent);
    writeDip (upperDipCurve.data(), dipFrequencyHigh, dipGain, exponent);

    for (size_t i = 0; i < (size_t) numPoints; ++i)
        SharedFloats::store (dipCurve[i], lowerDipCurve[i] * upperDipCurve[i]);
}

void DisplayCurves::writeDip (float* curve, float centreHz, double dipGain, float exponent) const noexcept
{
    // The ratio of the smaller to the larger of f and the centre, raised to the exponent, is
    // e^(-exponent |ln f - ln centre|): one logarithm per refresh and an inline exponential
    // per point (1e-5 relative, far below a pixel) instead of a library power per point.
    // A centre at or below 0 Hz counts as infinitely far below the grid, as the ratio 0 did.
    const float logCentre = centreHz > 0.0f ? std::log (centreHz) : -1.0e30f;
    const float depth = (float) dipGain - 1.0f;

    for (size_t i = 0; i < (size_t) numPoints; ++i)
    {
        const float logRatio = -std::abs (naturalLogFrequencies[i] - logCentre);
        const float weight = logRatio > logDipnessThreshold ? 1.0f : FastMath::fastExp (exponent * logRatio);
        curve[i] = 1.0f + weight * depth;
    }
}
