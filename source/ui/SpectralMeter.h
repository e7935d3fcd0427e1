#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The 20-200 Hz display: spectrum with a fading trail, the dip response, bands at the
    harmonics of the tracked frequency, and the bypass veil.

    It computes no audio data: the editor's timer copies scalars in, points it at the
    processor's arrays (which never move) and repaints it. A press anywhere on it is
    broadcast as a change message; the editor turns that into a bypass toggle.
*/
class SpectralMeter final : public juce::Component,
                            public juce::ChangeBroadcaster
{
public:
    static constexpr int numDisplayPoints = 400;
    static constexpr int trailLength = 12;

    SpectralMeter();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Grows the seven per-bin vectors to hold this many bins; never shrinks them. */
    void ensureBinCapacity (int numBinsNeeded);

    // Written by the editor on every tick.
    bool bypassed = false;
    float trackedFrequency = 0.0f;
    const float* dipCurve = nullptr;
    const float* displayLogPositions = nullptr;
    int lowBinLimit = 0;
    const float* powerSpectrum = nullptr;
    std::vector<float> binPositions;   // decades above 20 Hz, one per analysis bin
    int curvesReady = 0;
    float dynamicsGainDb = 0.0f;
    float enrichmentAmount = 0.25f;

    /** Decades above 20 Hz for a frequency, as the processor computes its display grid. */
    static float logPosition (float frequencyHz) noexcept;

private:
    void paintGrid (juce::Graphics&, float w, float h) const;
    void paintHarmonicBands (juce::Graphics&, float w, float h) const;
    void paintBand (juce::Graphics&, float xLog, float strength, float fade, float w, float h) const;
    void paintSpectrumTrail (juce::Graphics&, float w, float h);
    void paintDipCurve (juce::Graphics&, float w, float h);
    void paintBypassVeil (juce::Graphics&, int w, int h) const;
    void paintGlassAndFrame (juce::Graphics&, int w, int h) const;

    std::array<double, numDisplayPoints> dipCurveCopy {};
    juce::Path dipPath;
    std::array<juce::Path, trailLength> spectrumPaths;
    int newestPathIndex = 0;

    std::vector<float> pointX, pointY;
    std::vector<float> controlInX, controlInY;
    std::vector<float> controlOutX, controlOutY;

    juce::Typeface::Ptr monoTypeface;
    juce::Image overlayImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralMeter)
};
