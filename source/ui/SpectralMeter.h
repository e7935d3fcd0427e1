#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CurveStrokes.h"
#include "ui/PixelAlignedImage.h"

#include <array>
#include <vector>

/** The 20-200 Hz display: the live spectrum and the trail it leaves as it fades, how the
    two cuts respond, glowing bands where the tracked note's overtones and undertones fall,
    and the veil shown while bypassed.

    It computes no audio data: the editor's timer copies scalars in, points it at the
    processor's arrays (which never move) and asks it to refresh. A press anywhere on it is
    broadcast as a change message; the editor turns that into a bypass toggle.

    A frame is composed from layers kept in device pixels: the grid and bands, the dip curve
    and the glass are drawn again only when they change; the trail is a coverage image that
    fades by one multiply per frame and takes the newest spectrum as one stroke. The curves
    are rasterised column by column (CurveStrokes), every width of a curve in one pass.
    The dip and the glass, which lie above the spectrum and change seldom, are kept as one
    pair of planes. A refresh composes only the columns' rows that changed into the finished
    picture, in plain byte loops the compiler widens, and asks the window to repaint just
    those; a paint copies the picture.
*/
class SpectralMeter final : public juce::Component,
                            public juce::ChangeBroadcaster
{
public:
    static constexpr int numDisplayPoints = 400;
    /** Paints a spectrum stays visible in the trail. */
    static constexpr int trailLength = 12;
    /** What the trail keeps of its alpha per paint, in 256ths: 0.64 per frame fades a
        stroke to nothing in trailLength paints, close to the quartic fade of a trail of
        separately drawn curves. */
    static constexpr int trailFadePer256 = 165;

    SpectralMeter();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Takes what the fields now hold into the picture: the trail advances by one frame and
        whatever changed on the display is repainted. Before the first paint has shown
        where the display lands on the device, it asks for a whole paint instead, which then
        does this work. */
    void refresh();

    /** Grows the per-bin buffers to hold this many bins; never shrinks them, so painting
        never allocates for them. */
    void ensureBinCapacity (int numBinsNeeded);

    // The editor fills these in before each refresh.
    bool bypassed = false;
    bool trackingKey = false;   // the spectrum shown is the key input's
    bool keyMissing = false;    // the key input is on but nothing is routed to it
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

    /** The spectrum's colour: grey for the signal itself, blue while it is the key's. */
    static juce::Colour spectrumColour (bool key) noexcept;

    /** False when a refresh now would show exactly what the last one showed: the data read
        through the pointers and the scalars are unchanged, and the trail has had time to
        fill with that same curve. The editor refreshes only when this is true. */
    bool hasNewContent() const;

    /** Makes the next refresh count as new, after the editor replaced the bin positions. */
    void invalidate() noexcept { contentChanged = true; }

private:
    /** What the last paint drew, to tell whether another paint would change anything. */
    struct PaintedState
    {
        std::vector<float> power;
        std::array<float, numDisplayPoints> dipCurve {};
        float trackedFrequency = 0.0f;
        float bandStrength = 0.0f;
        int lowBinLimit = -1;
        bool bypassed = false;
        bool trackingKey = false;
        bool keyMissing = false;
        bool spectrumDrawn = false;
        bool dipDrawn = false;
    };

    /** One harmonic band as drawn: its place and the colour of each of its layers. */
    struct Band
    {
        float xLog = 0.0f;
        juce::uint32 argb = 0;
        bool operator== (const Band& other) const noexcept { return xLog == other.xLog && argb == other.argb; }
    };

    static constexpr int maxBands = 8;

    /** Rows touched per strip of columns of a layer: what a refresh must compose and repaint. */
    class StripSpans
    {
    public:
        static constexpr int stripWidth = 32;

        void setLayerSize (int width, int height);
        void clear() noexcept;
        void addColumn (int x, int firstRow, int endRow) noexcept;
        void add (const StripSpans&) noexcept;
        /** Every row of the columns from left to right (exclusive). */
        void addColumns (int left, int right) noexcept;
        void addEverything() noexcept;
        int getNumStrips() const noexcept { return (int) tops.size(); }
        /** The strip's columns and the rows touched in them; empty when none are. */
        juce::Rectangle<int> getArea (int strip) const noexcept;

    private:
        int layerWidth = 0, layerHeight = 0;
        std::vector<int> tops, bottoms;
    };

    float visibleTrackedFrequency() const noexcept { return trackedFrequency > 10.0f ? trackedFrequency : 0.0f; }
    float bandStrength() const noexcept;
    bool spectrumIsDrawable() const noexcept;
    bool dipIsDrawable() const noexcept { return dipCurve != nullptr && displayLogPositions != nullptr; }
    void rememberPaintedState();

    void placeLayers (const DevicePlacement&);
    void advance();
    int collectBands (std::array<Band, maxBands>&) const;
    void updateUnderLayer();
    bool updateTopPlanes();
    void updateDipLayer();
    void advanceTrail();
    void fadeTrail();
    void buildNewestCurve();
    void collectChangedAreas();
    void addChangedArea (juce::Rectangle<int>);
    void updateAbove();
    void composeChanged();
    void composeArea (juce::Rectangle<int>);
    void repaintChanged();

    void paintGrid (juce::Graphics&, float w, float h) const;
    void paintBand (juce::Graphics&, const Band&, float w, float h) const;
    void paintBypassVeil (juce::Graphics&, int w, int h) const;
    void paintKeyMissingNote (juce::Graphics&, int w) const;
    void paintGlassAndFrame (juce::Graphics&, int w, int h) const;

    // Layers in device pixels: placement.toDevice() maps the component onto them.
    DevicePlacement placement { 0.0f, {} };
    juce::Rectangle<int> deviceArea;
    juce::Image underLayer;    // black field, grid and harmonic bands (opaque)
    juce::Image trailLayer;    // coverage of the spectra, fading (in each byte of an RGB pixel)
    juce::Image haloOuter;     // coverage of the newest spectrum's outer halo
    juce::Image haloInner;     // ...and of its inner one
    juce::Image dipColours;    // the dip curve's three strokes: premultiplied colour...
    juce::Image dipKeeps;      // ...and what they leave of the picture below, per channel
    juce::Image topColours;    // veil, note, glint, tint and frame: premultiplied colour...
    juce::Image topKeeps;      // ...and what they leave of the picture below, per channel
    juce::Image aboveColours;  // the dip and the top layers as one: colour...
    juce::Image aboveKeeps;    // ...and what they leave of the spectrum below
    juce::Image frame;         // the composed picture (opaque)
    std::array<std::vector<juce::uint8>, 3> curveColourRows;   // the spectrum's colours over a row
    std::vector<juce::uint8> coveredChunks, chunkKinds;        // see composeFrame
    std::vector<juce::uint16> lineLaidAt, haloLaidAt;         // per chunk of each row: the tick a stroke was laid there
    juce::uint16 trailTick = 0;
    std::vector<juce::Range<int>> wholeRows;                   // per strip: rows whose every pixel changed
    int chunksPerRow = 0;

    CurveStrokes strokes;
    std::vector<juce::Point<float>> curvePoints, previousCurvePoints;
    std::vector<juce::Point<float>> dipPoints, shownDipPoints;

    std::array<Band, maxBands> shownBands {}, polledBands {};   // as drawn, and as last found
    int numPolledBands = -1;
    std::vector<juce::uint8> underRowsBefore, columnDiffers;   // to tell which columns a band changed
    int numShownBands = -1;
    bool topBypassed = false, topKeyMissing = false, topValid = false;

    /** The rows a curve covers in each column of its layer. */
    class ColumnRows
    {
    public:
        void setWidth (int width) { rows.assign ((size_t) width, {}); }
        void set (int x, juce::Range<int> r) noexcept { if (x >= 0 && x < (int) rows.size()) rows[(size_t) x] = r; }
        juce::Range<int> get (int x) const noexcept { return x >= 0 && x < (int) rows.size() ? rows[(size_t) x] : juce::Range<int>(); }

    private:
        std::vector<juce::Range<int>> rows;
    };

    ColumnRows dipRows;
    std::vector<juce::PixelARGB> dipColumn;   // one column of the dip as it is drawn
    std::array<double, numDisplayPoints> dipCurveCopy {};
    bool dipLayerValid = false;

    // What the picture shows, so that a change in it is composed everywhere.
    bool trailComposed = false, dipComposed = false;
    bool aboveChanged = true;   // the glass changed, or the dip came or went

    std::array<StripSpans, trailLength> trailStrokeSpans;
    StripSpans trailSpans, haloSpans;
    StripSpans changed, changedDip, changedTrail;   // rows that changed for the bands and glass, the dip, the trail
    std::vector<juce::Rectangle<int>> changedAreas;
    int newestTrailSlot = 0;
    int unchangedTrailPaints = 0;   // refreshes in a row whose new curve equalled the one before

    PaintedState painted;
    bool contentChanged = true;

    std::vector<float> pointX, pointY;
    std::vector<float> controlInX, controlInY;
    std::vector<float> controlOutX, controlOutY;

    juce::Typeface::Ptr monoTypeface;
    juce::Image overlayImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralMeter)
};
