// The editor's components painted headless: readout colours, knob frames, and what the
// spectrum display shows for given data.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "SorvendalBinaryData.h"
#include "ui/DigiDisplay.h"
#include "ui/PixelAlignedImage.h"
#include "ui/SorvendalLookAndFeel.h"
#include "ui/SorvendalLookAndFeelBig.h"
#include "ui/SpectralMeter.h"

#include <array>
#include <cmath>
#include <functional>

using editortest::brightness;
using editortest::isYellow;

//==============================================================================
TEST (DigiDisplay, DigitColourFollowsTheLevel)
{
    struct Case { float level; juce::uint32 argb; };
    for (const auto& c : { Case { 1.0f, 0xe61aff1a }, Case { 0.0f, 0xe6cccccc },
                           Case { 2.0f, 0xe600ff00 }, Case { 0.5f, 0xe673e673 } })
        EXPECT_EQ (DigiDisplay::textColourForLevel (c.level).getARGB(), c.argb) << c.level;
}

TEST (DigiDisplay, PaintsDigitsInTheLevelColourOnBlackWithLitEdges)
{
    for (const auto& [level, expected] : { std::pair { 1.0f, juce::Colour (0xe61aff1a) },
                                           std::pair { 0.0f, juce::Colour (0xe6cccccc) } })
    {
        DigiDisplay readout;
        readout.setBounds (0, 0, 53, 16);
        readout.level = level;
        readout.text = "-88.8";
        const auto image = editortest::paintOnBlack (readout);

        // The most strongly lit glyph pixel right of the glint carries the text colour over black.
        juce::Colour brightest;
        for (int y = 0; y < 16; ++y)
            for (int x = 17; x < 51; ++x)
                if (brightness (image.getPixelAt (x, y)) > brightness (brightest))
                    brightest = image.getPixelAt (x, y);

        const auto onBlack = juce::Colours::black.overlaidWith (expected);
        EXPECT_NEAR (brightest.getRed(), onBlack.getRed(), 3) << level;
        EXPECT_NEAR (brightest.getGreen(), onBlack.getGreen(), 3) << level;
        EXPECT_NEAR (brightest.getBlue(), onBlack.getBlue(), 3) << level;

        EXPECT_EQ (image.getPixelAt (0, 8), juce::Colour (0xff595959));
        EXPECT_EQ (image.getPixelAt (52, 8), juce::Colour (0xffb2b2b2));
    }
}

TEST (DigiDisplay, EmptyTextDrawsOnlyFieldGlintAndEdges)
{
    DigiDisplay readout;
    readout.setBounds (0, 0, 53, 16);
    const auto image = editortest::paintOnBlack (readout);

    EXPECT_GT (brightness (image.getPixelAt (3, 2)), 30.0f);   // glint square at (2, 1)
    for (int x = 17; x < 52; ++x)
        for (int y = 0; y < 16; ++y)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (0xff000000)) << x << "," << y;
}

//==============================================================================
TEST (KnobLookAndFeel, FrameIsRoundedUpFromThePosition)
{
    struct Case { double position; int frame; };
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.001, 1 }, Case { 1.0 / 128.0, 1 }, Case { 0.5, 64 },
                           Case { 0.999, 128 }, Case { 1.0, 128 } })
        EXPECT_EQ (SorvendalLookAndFeel::knobFrameFor (c.position, 129), c.frame) << c.position;
}

namespace
{
/** What a knob of the given size looks like when its look-and-feel draws it at a position. */
juce::Image paintKnob (juce::LookAndFeel& lookAndFeel, int size, float position)
{
    juce::Slider slider;
    slider.setBounds (0, 0, size, size);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, 0.0f, 1.0f, slider);
    return image;
}

/** The same strip frame drawn by hand into a square of destSize at (0, 0). */
juce::Image paintFrame (const juce::Image& strip, int frame, int canvas, int destSize)
{
    const int n = strip.getWidth();
    juce::Image image (juce::Image::ARGB, canvas, canvas, true);
    juce::Graphics g (image);
    g.drawImage (strip, 0, 0, destSize, destSize, 0, frame * n, n, n);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}
} // namespace

TEST (KnobLookAndFeel, DrawsTheChosenStripFrameIntoTheKnobSquare)
{
    SorvendalLookAndFeel main;
    SorvendalLookAndFeelBig big;
    const auto large = juce::ImageCache::getFromMemory (SorvendalBinaryData::knob_large_png, SorvendalBinaryData::knob_large_pngSize);
    const auto small = juce::ImageCache::getFromMemory (SorvendalBinaryData::knob_small_png, SorvendalBinaryData::knob_small_pngSize);

    struct Knob { const char* name; juce::LookAndFeel& lookAndFeel; const juce::Image& strip; int size, destSize; };
    const Knob knobs[] = { { "Depth/enrichment", main, large, 68, 66 }, { "PeakQ", big, small, 48, 46 } };

    for (const auto& k : knobs)
        for (const auto& [position, frame] : { std::pair { 0.0f, 0 }, { 0.001f, 1 }, { 0.5f, 64 }, { 1.0f, 128 } })
        {
            SCOPED_TRACE (juce::String (k.name) + " at " + juce::String (position));
            const auto drawn = paintKnob (k.lookAndFeel, k.size, position);

            EXPECT_EQ (differingPixels (drawn, paintFrame (k.strip, frame, k.size, k.destSize)), 0);
            // Neighbouring frames differ, so a frame off by one would show.
            EXPECT_GT (differingPixels (drawn, paintFrame (k.strip, frame == 128 ? 127 : frame + 1, k.size, k.destSize)), 0);

            // Nothing is drawn outside the destination square.
            for (int i = 0; i < k.size; ++i)
            {
                ASSERT_EQ (drawn.getPixelAt (k.destSize, i).getAlpha(), 0);
                ASSERT_EQ (drawn.getPixelAt (i, k.destSize).getAlpha(), 0);
            }
        }
}

TEST (KnobLookAndFeel, BigButtonTextIsIndentedAndRedWhenOn)
{
    // A 100 x 24 toggled button: text box (1, 4, 88, 16) in 0xffff6666.
    SorvendalLookAndFeelBig big;
    juce::TextButton button ("Bypass");
    button.setBounds (0, 0, 100, 24);
    button.setToggleState (true, juce::dontSendNotification);
    button.setButtonText ("WWWWWWWWWWWWWWWWWWWWWWWWWWWW"); // fills its box whatever the font

    juce::Image image (juce::Image::ARGB, 100, 24, true);
    juce::Graphics g (image);
    big.drawButtonText (g, button, false, false);

    int left = 100, right = -1, top = 24, bottom = -1;
    juce::Colour strongest;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 100; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
                if (p.getAlpha() > strongest.getAlpha())
                    strongest = p;
            }

    EXPECT_GE (left, 1);
    EXPECT_LE (right, 88);
    EXPECT_GE (top, 4);
    EXPECT_LE (bottom, 19);
    EXPECT_EQ (strongest.withAlpha ((juce::uint8) 255), juce::Colour (0xffff6666));
}

//==============================================================================
TEST (DevicePlacement, AnOpaquePictureLandsExactlyAsTheFrameworkWouldDrawIt)
{
    // The display's picture is copied into the window's image row by row; whatever the
    // target's format, the clip (rectangles, or a shape with soft edges) and the placement,
    // every pixel must come out as the framework's own image drawing leaves it.
    juce::Image picture (juce::Image::RGB, 40, 30, false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 6), (juce::uint8) (y * 8), (juce::uint8) ((x * y) % 256)));

    struct Placement { DevicePlacement placement; juce::AffineTransform context; };
    const Placement placements[] = { { { 1.0f, {} }, juce::AffineTransform::translation (5.0f, 7.0f) },
                                     { { 2.0f, { 0.5f, 0.5f } }, juce::AffineTransform::scale (2.0f).translated (3.5f, 2.5f) } };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (const bool softClip : { false, true })
            for (const auto& p : placements)
            {
                const auto paint = [&] (bool framework)
                {
                    juce::Image target (format, 60, 50, false);
                    target.clear (target.getBounds(), juce::Colour (0x80102030));
                    juce::Graphics g (target);
                    g.addTransform (p.context);

                    if (softClip)
                    {
                        juce::Path ellipse;
                        ellipse.addEllipse (2.3f, 1.7f, 17.0f, 13.0f);
                        g.reduceClipRegion (ellipse);
                    }
                    else
                    {
                        g.reduceClipRegion (0, 0, 15, 12);
                        g.excludeClipRegion ({ 4, 3, 5, 4 });
                    }

                    if (framework)
                    {
                        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                        g.drawImageTransformed (picture, juce::AffineTransform::translation (-p.placement.fraction.x, -p.placement.fraction.y)
                                                             .scaled (1.0f / p.placement.scale));
                    }
                    else
                    {
                        p.placement.drawAligned (g, picture);
                    }

                    return target;
                };

                const auto copied = paint (false), drawn = paint (true);
                int differing = 0, touched = 0;
                for (int y = 0; y < 50; ++y)
                    for (int x = 0; x < 60; ++x)
                    {
                        differing += copied.getPixelAt (x, y) != drawn.getPixelAt (x, y) ? 1 : 0;
                        touched += drawn.getPixelAt (x, y) != juce::Colour (0x80102030) ? 1 : 0;
                    }

                EXPECT_GT (touched, 60) << format << " " << softClip << " " << p.placement.scale;
                EXPECT_EQ (differing, 0) << format << " " << softClip << " " << p.placement.scale;
            }
}

//==============================================================================
namespace
{
constexpr int meterW = 626, meterH = 115;

/** Display positions and a dip curve computed the way the processor publishes them. */
struct DisplayGrid
{
    std::array<float, 400> logPositions {};
    std::array<float, 400> frequencies {};
    std::array<float, 400> dipCurve {};

    DisplayGrid()
    {
        for (int i = 0; i < 400; ++i)
        {
            frequencies[(size_t) i] = std::exp (2.9957323f + 0.0057853898f * (float) i);
            logPositions[(size_t) i] = std::log10 (frequencies[(size_t) i]) * 1.0000001f - 1.3010302f;
        }
        dipCurve.fill (1.0f);
    }
};

/** Points a display at a spectrum of bins every 9 Hz from 20 Hz and at a complete dip curve. */
void connectSpectrumAndDip (SpectralMeter& meter, int lowBinLimit, const float* power, DisplayGrid& grid)
{
    meter.ensureBinCapacity (lowBinLimit + 3);
    for (int j = 0; j < lowBinLimit + 3; ++j)
        meter.binPositions[(size_t) j] = SpectralMeter::logPosition (20.0f + 9.0f * (float) j);
    meter.lowBinLimit = lowBinLimit;
    meter.powerSpectrum = power;
    meter.dipCurve = grid.dipCurve.data();
    meter.displayLogPositions = grid.logPositions.data();
    meter.curvesReady = 1;
}

float meterX (float frequencyHz) { return SpectralMeter::logPosition (frequencyHz) * (meterW - 8) + 3; }
float gainFromDb (float db) { return std::pow (10.0f, db / 20.0f); }
float dipRow (float gainDb) { return (0.15f - gainDb / 20.0f) / 2.15f * meterH + 2.0f; }

struct MeterFixture : ::testing::Test
{
    SpectralMeter meter;
    DisplayGrid grid;

    void SetUp() override { meter.setBounds (0, 0, meterW, meterH); }

    /** One editor tick's worth: the meter takes in its fields, then is painted. */
    juce::Image paint()
    {
        meter.refresh();
        return editortest::paintOnBlack (meter);
    }

    int yellowRowNear (const juce::Image& image, int x)
    {
        // Centre of the yellow run in a column, or -1.
        int first = -1, last = -1;
        for (int y = 0; y < meterH; ++y)
            if (isYellow (image.getPixelAt (x, y)))
            {
                if (first < 0) first = y;
                last = y;
            }
        return first < 0 ? -1 : (first + last) / 2;
    }
};
} // namespace

TEST_F (MeterFixture, WithoutDataItDrawsNoCurvesAndNoBands)
{
    // All pointers null and no bins, as before the editor's first tick.
    meter.trackedFrequency = 0.0f;
    const auto image = paint();

    int curvePixels = 0;
    for (int y = 4; y < meterH - 4; ++y)
        for (int x = 4; x < meterW - 4; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            curvePixels += (isYellow (p) || brightness (p) > 90.0f || p.getRed() - p.getGreen() > 25) ? 1 : 0;
        }
    EXPECT_EQ (curvePixels, 0);

    // The frame is drawn: dark left edge, light right edge.
    EXPECT_EQ (image.getPixelAt (0, 50), juce::Colour (0xff4c4c4c));
    EXPECT_EQ (image.getPixelAt (meterW - 1, 50), juce::Colour (0xffa6a6a6));
}

TEST_F (MeterFixture, DipCurveLiesWhereTheResponseMapsIt)
{
    // One cusp of -24 dB at 60 Hz, flat elsewhere.
    // A cusp of -24 dB at 60 Hz shaped as the processor shapes it for Q 67.
    const float depth = gainFromDb (-24.0f);
    const float exponent = std::sqrt (depth) * 2.5f * 67.0f;
    for (size_t i = 0; i < 400; ++i)
    {
        const float f = grid.frequencies[i];
        const float r = f <= 60.0f ? f / 60.0f : 60.0f / f;
        const float w = r > 0.997f ? 1.0f : std::pow (r, exponent);
        grid.dipCurve[i] = 1.0f - w + w * depth;
    }
    meter.dipCurve = grid.dipCurve.data();
    meter.displayLogPositions = grid.logPositions.data();
    meter.curvesReady = 1;
    const auto image = paint();

    EXPECT_NEAR (yellowRowNear (image, (int) meterX (30.0f)), dipRow (0.0f), 3.0f);
    EXPECT_NEAR (yellowRowNear (image, (int) meterX (150.0f)), dipRow (0.0f), 3.0f);
    int lowestYellow = -1;
    for (int y = 0; y < meterH; ++y)
        if (isYellow (image.getPixelAt (juce::roundToInt (meterX (60.0f)), y)))
            lowestYellow = y;
    // The bevelled tip of the cusp reaches its full depth.
    EXPECT_NEAR (lowestYellow, dipRow (-24.0f), 3.0f);
}

TEST_F (MeterFixture, DipCurveFollowsEachRefreshOfTheProcessor)
{
    // The processor stores every point of its curve complete, so each copy the meter takes is
    // a whole curve; once the first refresh has been made, every later one must show.
    meter.dipCurve = grid.dipCurve.data();
    meter.displayLogPositions = grid.logPositions.data();
    meter.curvesReady = 1;

    grid.dipCurve.fill (gainFromDb (-20.0f));
    EXPECT_NEAR (yellowRowNear (paint(), 300), dipRow (-20.0f), 3.0f);

    grid.dipCurve.fill (gainFromDb (-8.0f));
    EXPECT_NEAR (yellowRowNear (paint(), 300), dipRow (-8.0f), 3.0f);
}

TEST_F (MeterFixture, HarmonicBandsSitAtTheSubHarmonicsAndHarmonicsOfTheTrackedFrequency)
{
    meter.enrichmentAmount = 1.0f;
    meter.dynamicsGainDb = 0.0f;

    const auto redAt = [] (const juce::Image& image, float frequency)
    {
        const auto p = image.getPixelAt (juce::roundToInt (SpectralMeter::logPosition (frequency) * meterW), meterH / 2);
        return p.getRed() - p.getGreen();
    };

    struct Case { float tracked; std::vector<float> banded, clear; };
    const Case cases[] = {
        { 100.0f, { 50.0f }, { 120.0f, 175.0f } },    // 200 Hz and above are never drawn
        { 45.0f, { 90.0f }, { 60.0f, 120.0f } },
        { 8.0f, {}, { 24.0f, 40.0f, 90.0f } },         // at or below 10 Hz nothing is drawn
    };

    for (const auto& c : cases)
    {
        meter.trackedFrequency = c.tracked;
        const auto image = paint();
        for (float f : c.banded)
            EXPECT_GT (redAt (image, f), 30) << c.tracked << " Hz tracked, band at " << f;
        for (float f : c.clear)
            EXPECT_LT (redAt (image, f), 12) << c.tracked << " Hz tracked, nothing at " << f;
    }

    // Enrichment off leaves the bands practically invisible.
    meter.trackedFrequency = 45.0f;
    meter.enrichmentAmount = 0.0f;
    EXPECT_LT (redAt (paint(), 90.0f), 12);
}

TEST_F (MeterFixture, SpectrumTrailFollowsThePowerAndFades)
{
    constexpr int lowBinLimit = 20;
    std::vector<float> power (lowBinLimit + 3, 1.0e-3f);   // 30 dB down: a third of the way
    meter.ensureBinCapacity (lowBinLimit + 3);
    for (int j = 0; j < lowBinLimit + 3; ++j)
        meter.binPositions[(size_t) j] = SpectralMeter::logPosition (20.0f + 9.0f * (float) j);
    meter.lowBinLimit = lowBinLimit;
    meter.powerSpectrum = power.data();

    const auto greyRow = [] (const juce::Image& image, int x)
    {
        int best = -1;
        float bestLevel = 40.0f;
        for (int y = 0; y < meterH; ++y)
            if (const float b = brightness (image.getPixelAt (x, y)); b > bestLevel)
            {
                bestLevel = b;
                best = y;
            }
        return best;
    };

    const int x = (int) meterX (100.0f);
    const float expectedRow = (1.0f - (1.0f - 3.0f / 9.0f)) * meterH + 2.0f;
    EXPECT_NEAR (greyRow (paint(), x), expectedRow, 2.0f);

    // The level drops by 45 dB: the new curve moves down, the old one stays as a fainter trail.
    std::fill (power.begin(), power.end(), 1.0e-7f / std::sqrt (10.0f));
    paint();
    const auto image = paint();
    const float newRow = (1.0f - (1.0f - 7.5f / 9.0f)) * meterH + 2.0f;
    EXPECT_NEAR (greyRow (image, x), newRow, 2.0f);
    const float oldTrail = brightness (image.getPixelAt (x, juce::roundToInt (expectedRow)));
    EXPECT_GT (oldTrail, 25.0f);
    EXPECT_LT (oldTrail, brightness (image.getPixelAt (x, juce::roundToInt (newRow))));

    // Too few bin positions for the announced limit: the trail is left alone, nothing breaks.
    meter.lowBinLimit = 200;
    EXPECT_NO_FATAL_FAILURE (paint());
    meter.lowBinLimit = 0;
    EXPECT_NO_FATAL_FAILURE (paint());
}

TEST_F (MeterFixture, BypassVeilDarkensEverythingAndSaysBypassed)
{
    meter.dipCurve = grid.dipCurve.data();
    meter.displayLogPositions = grid.logPositions.data();
    meter.curvesReady = 1;
    const auto open = paint();
    const int curveRow = yellowRowNear (open, 200);
    ASSERT_GE (curveRow, 0);

    meter.bypassed = true;
    const auto veiled = paint();
    EXPECT_LT (brightness (veiled.getPixelAt (200, curveRow)), 0.3f * brightness (open.getPixelAt (200, curveRow)));

    // "BYPASSED" in translucent white across the middle of the display.
    int letterPixels = 0;
    for (int y = 20; y < 95; ++y)
        for (int x = 100; x < 520; ++x)
            letterPixels += brightness (veiled.getPixelAt (x, y)) > 60.0f ? 1 : 0;
    EXPECT_GT (letterPixels, 2000);
}

TEST_F (MeterFixture, AsksForARepaintOnlyWhenAPaintWouldLookDifferent)
{
    constexpr int lowBinLimit = 20;
    std::vector<float> power (lowBinLimit + 3, 1.0e-4f);
    connectSpectrumAndDip (meter, lowBinLimit, power.data(), grid);
    meter.trackedFrequency = 55.0f;

    // A spectrum that stands still keeps the trail moving until it is all one curve.
    EXPECT_TRUE (meter.hasNewContent());
    auto previous = paint();
    for (int i = 1; i < SpectralMeter::trailLength; ++i)
    {
        EXPECT_TRUE (meter.hasNewContent()) << i;
        previous = paint();
    }
    const auto settled = paint();
    EXPECT_FALSE (meter.hasNewContent());
    EXPECT_EQ (differingPixels (settled, paint()), 0);   // and indeed a paint would change nothing

    // Anything drawn that changes asks for a paint again.
    const auto changes = [&] (const char* what, const std::function<void()>& change, const std::function<void()>& undo)
    {
        change();
        EXPECT_TRUE (meter.hasNewContent()) << what;
        undo();
        EXPECT_FALSE (meter.hasNewContent()) << what << " undone";
    };
    changes ("one bin", [&] { power[7] *= 2.0f; }, [&] { power[7] /= 2.0f; });
    changes ("dip curve", [&] { grid.dipCurve[200] = 0.5f; }, [&] { grid.dipCurve[200] = 1.0f; });
    changes ("tracked frequency", [&] { meter.trackedFrequency = 56.0f; }, [&] { meter.trackedFrequency = 55.0f; });
    changes ("band strength", [&] { meter.enrichmentAmount = 0.9f; }, [&] { meter.enrichmentAmount = 0.25f; });
    changes ("bypass", [&] { meter.bypassed = true; }, [&] { meter.bypassed = false; });

    // A curve being rewritten is not drawn, so it asks for nothing; bands under 10 Hz are never drawn.
    meter.curvesReady = 0;
    grid.dipCurve[100] = 0.5f;
    EXPECT_FALSE (meter.hasNewContent());
    meter.trackedFrequency = 4.0f;
    paint();
    meter.trackedFrequency = 3.0f;
    EXPECT_FALSE (meter.hasNewContent());
}

namespace
{
/** Feeds a display a spectrum, a dip notch, a tracked note and a dynamics gain. */
struct Feed
{
    static constexpr int lowBinLimit = 20;
    SpectralMeter& meter;
    std::vector<float> power = std::vector<float> (lowBinLimit + 3, 1.0e-4f);
    DisplayGrid grid;

    void set (float level, float notchCentre, float tracked, float gainDb)
    {
        for (size_t j = 0; j < power.size(); ++j)
            power[j] = level * (1.0f + 0.8f * std::sin (1.7f * (float) j + 40.0f * level));
        for (int i = 0; i < 400; ++i)
        {
            const float distance = (float) i - notchCentre;
            grid.dipCurve[(size_t) i] = 1.0f - 0.9f * std::exp (-0.002f * distance * distance);
        }
        meter.trackedFrequency = tracked;
        meter.dynamicsGainDb = gainDb;
    }

    explicit Feed (SpectralMeter& m) : meter (m) { connectSpectrumAndDip (meter, lowBinLimit, power.data(), grid); }
};

juce::Image paintAt (SpectralMeter& m, float scale)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) meterW * scale), juce::roundToInt ((float) meterH * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    m.paintEntireComponent (g, false);
    return image;
}

/** Stands in for the window a display sits in: keeps the areas it asks to have repainted. */
struct RepaintRecorder final : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : component (c) {}
    void paint (juce::Graphics& g) override { component.paint (g); }
    bool invalidateAll() override { everything = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> areas;
    bool everything = false;
};
} // namespace

TEST_F (MeterFixture, RepaintsReachEveryPixelThatChanged)
{
    // The window copies only what the display asks to have repainted. A window kept that
    // way through restless and still spells must show exactly what a whole paint shows.
    for (const float scale : { 1.0f, 2.0f })
    {
        SpectralMeter display;
        display.setBounds (0, 0, meterW, meterH);
        display.setVisible (true);
        auto* recorder = new RepaintRecorder (display);
        display.setCachedComponentImage (recorder);
        Feed feed (display);
        auto window = paintAt (display, scale);
        int repaintedPixels = 0, stale = 0;

        for (int tick = 0; tick < 60; ++tick)
        {
            if (tick < 40)
                feed.set (1.0e-5f * (float) (1 + (tick * 7) % 13), 150.0f + 3.0f * (float) tick,
                          45.0f + 0.37f * (float) tick, -6.0f + 0.3f * (float) tick);

            recorder->areas.clear();
            recorder->everything = false;
            display.refresh();
            const auto truth = paintAt (display, scale);
            ASSERT_FALSE (recorder->everything) << tick;

            for (const auto& area : recorder->areas)
            {
                const auto onDevice = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (window.getBounds());
                for (int y = onDevice.getY(); y < onDevice.getBottom(); ++y)
                    for (int x = onDevice.getX(); x < onDevice.getRight(); ++x)
                        window.setPixelAt (x, y, truth.getPixelAt (x, y));
                repaintedPixels += onDevice.getWidth() * onDevice.getHeight();
            }

            stale += differingPixels (window, truth);
        }

        EXPECT_EQ (stale, 0) << scale;
        // Nor does it repaint the whole display on every tick.
        EXPECT_LT (repaintedPixels, 60 * window.getWidth() * window.getHeight() / 2) << scale;
    }
}

TEST_F (MeterFixture, AFrameComposedBitByBitEqualsOneComposedAfresh)
{
    // Each refresh composes only what it finds changed. After a restless spell (a spectrum
    // jumping about, a moving dip notch, bands that move and change strength) and then a still
    // one, the picture must equal that of a display that only ever saw the still data: any
    // pixel left behind would show by tens of levels. (The trail's coverage, laid stroke over
    // faded stroke in whole numbers, keeps a level of its past here and there.) At 100 % and 200 %.
    for (const float scale : { 1.0f, 2.0f })
    {
        SpectralMeter fresh;
        fresh.setBounds (0, 0, meterW, meterH);
        Feed restless (meter), still (fresh);
        paintAt (meter, scale);

        for (int tick = 0; tick < 40; ++tick)
        {
            restless.set (1.0e-5f * (float) (1 + (tick * 7) % 13), 150.0f + 3.0f * (float) tick,
                          45.0f + 0.37f * (float) tick, -6.0f + 0.3f * (float) tick);
            meter.refresh();
            paintAt (meter, scale);
        }

        restless.set (3.0e-5f, 180.0f, 55.0f, 0.0f);
        still.set (3.0e-5f, 180.0f, 55.0f, 0.0f);
        paintAt (fresh, scale);

        for (int tick = 0; tick <= 4 * SpectralMeter::trailLength; ++tick)
        {
            meter.refresh();
            fresh.refresh();
        }

        const auto composed = paintAt (meter, scale), afresh = paintAt (fresh, scale);
        int leftBehind = 0;
        for (int y = 0; y < composed.getHeight(); ++y)
            for (int x = 0; x < composed.getWidth(); ++x)
            {
                const auto a = composed.getPixelAt (x, y), b = afresh.getPixelAt (x, y);
                leftBehind += std::abs (a.getRed() - b.getRed()) > 2 || std::abs (a.getGreen() - b.getGreen()) > 2
                              || std::abs (a.getBlue() - b.getBlue()) > 2;
            }
        EXPECT_EQ (leftBehind, 0) << scale;
    }
}

TEST_F (MeterFixture, KeySpectrumIsBlueAndAMissingKeyIsNoted)
{
    constexpr int lowBinLimit = 20;
    std::vector<float> power (lowBinLimit + 3, 1.0e-3f);
    meter.ensureBinCapacity (lowBinLimit + 3);
    for (int j = 0; j < lowBinLimit + 3; ++j)
        meter.binPositions[(size_t) j] = SpectralMeter::logPosition (20.0f + 9.0f * (float) j);
    meter.lowBinLimit = lowBinLimit;
    meter.powerSpectrum = power.data();

    const int x = (int) meterX (100.0f);
    const int row = juce::roundToInt ((3.0f / 9.0f) * meterH + 2.0f);
    const auto curvePixel = [&] (const juce::Image& image)
    {
        juce::Colour brightest;
        for (int y = row - 3; y <= row + 3; ++y)
            if (brightness (image.getPixelAt (x, y)) > brightness (brightest))
                brightest = image.getPixelAt (x, y);
        return brightest;
    };

    const auto own = curvePixel (paint());
    EXPECT_GT (brightness (own), 80.0f);
    EXPECT_NEAR (own.getBlue(), own.getRed(), 12) << "the signal's own spectrum is grey";

    meter.trackingKey = true;
    EXPECT_TRUE (meter.hasNewContent());
    const auto key = curvePixel (paint());
    EXPECT_GT (key.getBlue() - key.getRed(), 60) << "the key's spectrum is blue";

    // The note sits in the top right corner and is drawn only while the key is missing.
    const auto notePixels = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 10; y < 32; ++y)
            for (int px = meterW - 130; px < meterW - 4; ++px)
                count += image.getPixelAt (px, y).getBlue() > 150 ? 1 : 0;
        return count;
    };
    meter.trackingKey = false;
    meter.powerSpectrum = nullptr;
    EXPECT_EQ (notePixels (paint()), 0);
    meter.keyMissing = true;
    EXPECT_TRUE (meter.hasNewContent());
    EXPECT_GT (notePixels (paint()), 40);
}
