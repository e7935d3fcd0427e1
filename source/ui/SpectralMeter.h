#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/PixelAlignedImage.h"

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

    /** Grows the per-bin buffers to hold this many bins; never shrinks them, so painting
        never allocates for them. */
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

    /** Decades above 20 Hz for a frequency, computed the same way as the processor's curve grid,
        so bins and curve line up to the pixel. */
    static float logPosition (float frequencyHz) noexcept;

    /** False when a paint now would show exactly what the last one showed: the data read
        through the pointers and the scalars are unchanged, and the trail has had time to
        fill with that same curve. The editor repaints only when this is true. */
    bool hasNewContent() const;

    /** Makes the next paint count as new, after the editor replaced the bin positions. */
    void invalidate() noexcept { contentChanged = true; }

private:
    struct TrailSlot
    {
        juce::Path curve;
        juce::Path outline;   // the curve's 3-pixel stroke, kept while the pixel scale stays
    };

    /** What the last paint drew, to tell whether another paint would change anything. */
    struct PaintedState
    {
        std::vector<float> power;
        std::array<float, numDisplayPoints> dipCurve {};
        float trackedFrequency = 0.0f;
        float bandStrength = 0.0f;
        int lowBinLimit = -1;
        bool bypassed = false;
        bool spectrumDrawn = false;
        bool dipDrawn = false;
    };

    float visibleTrackedFrequency() const noexcept { return trackedFrequency > 10.0f ? trackedFrequency : 0.0f; }
    float bandStrength() const noexcept;
    bool spectrumIsDrawable() const noexcept;
    void rememberPaintedState();

    void restrokeTrail();

    void paintGrid (juce::Graphics&, float w, float h) const;
    void paintHarmonicBands (juce::Graphics&, float w, float h) const;
    void paintBand (juce::Graphics&, float xLog, float strength, float fade, float w, float h) const;
    void paintSpectrumTrail (juce::Graphics&, float w, float h);
    void paintDipCurve (juce::Graphics&, float w, float h);
    void paintBypassVeil (juce::Graphics&, int w, int h) const;
    void paintGlassAndFrame (juce::Graphics&, int w, int h);

    std::array<double, numDisplayPoints> dipCurveCopy {};
    juce::Path dipPath, nextDipPath;
    std::array<juce::Path, 3> dipOutlines;   // halo, glow and line strokes of dipPath
    bool dipOutlinesValid = false;

    std::array<TrailSlot, trailLength> spectrumPaths;
    juce::Path newestHalo;
    int newestPathIndex = 0;
    int unchangedTrailPaints = 0;   // paints in a row whose new curve equalled the one before

    // Strokes are flattened for the device pixels they land on, so they follow its scale.
    float strokeScale = 0.0f;

    PaintedState painted;
    bool contentChanged = true;

    PixelAlignedImage overlay;

    std::vector<float> pointX, pointY;
    std::vector<float> controlInX, controlInY;
    std::vector<float> controlOutX, controlOutY;

    juce::Typeface::Ptr monoTypeface;
    juce::Image overlayImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralMeter)
};
