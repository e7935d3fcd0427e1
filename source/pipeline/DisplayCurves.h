#pragma once

#include <array>

#include <juce_dsp/juce_dsp.h>

/** The dip-response curve the editor draws over its 400-point, 20-200 Hz grid.

    A display approximation, not the bells' exact response: each dip is a cusp of
    depth G whose flanks rise as r^p, steeper for narrower and shallower dips.
    Refreshed every 20 ms of audio from the audio thread; the arrays never move.
*/
class DisplayCurves
{
public:
    static constexpr int numPoints = 400;

    DisplayCurves() noexcept;

    /** At the oversampled rate. */
    void prepare (const juce::dsp::ProcessSpec& oversampledSpec) noexcept;

    /** Counts one oversampled sample; true when a refresh is due (every 20 ms of audio). */
    bool countSample() noexcept
    {
        if (++curveRefreshCounter < curveRefreshSamples)
            return false;

        curveRefreshCounter = 0;
        return true;
    }

    /** Rewrites both curves for dips of linear gain dipGain at the two centres. */
    void refresh (float dipGain, float peakQ, float dipFrequencyLow, float dipFrequencyHigh) noexcept;

    const float* getDipCurve() const noexcept             { return dipCurve.data(); }
    const float* getDisplayLogPositions() const noexcept  { return displayLogPositions.data(); }
    const float* getDisplayFrequencies() const noexcept   { return displayFrequencies.data(); }
    const double* getDisplayFrequenciesHz() const noexcept { return displayFrequenciesHz.data(); }
    float getDipnessThreshold() const noexcept            { return dipnessThreshold; }
    int getCurveRefreshSamples() const noexcept           { return curveRefreshSamples; }

private:
    void writeDip (float* curve, float centreHz, double dipGain, float exponent) const noexcept;

    std::array<double, numPoints> displayFrequenciesHz {};
    std::array<float, numPoints> displayFrequencies {};
    std::array<float, numPoints> displayLogPositions {};
    std::array<float, numPoints> naturalLogFrequencies {};
    std::array<float, numPoints> dipCurve {};
    std::array<float, numPoints> lowerDipCurve {}, upperDipCurve {}; // the refresh's own scratch
    float dipnessThreshold = 1.0f;
    float logDipnessThreshold = 0.0f;
    int curveRefreshCounter = 0;
    int curveRefreshSamples = 10000;
};
