// The embedded pictures as the plug-in decodes them: formats, sizes, frame layout, and
// that the printed lettering lines up with the window's geometry.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "SorvendalBinaryData.h"

#include <cmath>

namespace
{
// loadFrom works out the format from the bytes themselves; if decoding fails the image is invalid,
// which is why each test asserts isValid before it reads pixels.
juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

juce::Image background() { return decode (SorvendalBinaryData::background_jpg, SorvendalBinaryData::background_jpgSize); }

// A strip stacks square frames of frameSize pixels vertically, so the picture is frameSize wide
// and frameSize × 129 tall.
struct Strip
{
    const char* name;
    const char* data;
    int size;
    int frameSize;
};

const Strip strips[] = {
    { "small", SorvendalBinaryData::knob_small_png, SorvendalBinaryData::knob_small_pngSize, 65 },
    { "large", SorvendalBinaryData::knob_large_png, SorvendalBinaryData::knob_large_pngSize, 97 },
};

/** Clockwise angle from 12 o'clock (degrees) of the light, warm pointer pixels in a frame. */
double pointerAngle (const juce::Image& strip, int frame)
{
    const int n = strip.getWidth();
    // This is the centre in pixel coordinates; for a 65-pixel frame it is 32.
    const double c = (n - 1) / 2.0;
    double sx = 0, sy = 0;
    int count = 0;

    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Frame f occupies picture rows f·n through f·n + n − 1.
            const auto p = strip.getPixelAt (x, frame * n + y);
            // The pointer is a light cream; the metal around it is neutral or cool.
            if (p.getAlpha() > 200 && p.getRed() > 170 && p.getRed() - p.getBlue() > 14)
            {
                sx += x - c;
                sy += y - c;
                ++count;
            }
        }

    // With fewer than 4 pointer pixels the result is NaN, and any EXPECT_NEAR against NaN fails.
    if (count < 4)
        return std::nan ("");

    // Image y grows downwards, so -sy points up. A pointer straight above the centre gives
    // atan2(0, +) = 0°, and one to the right gives +90°, so angles grow clockwise.
    return juce::radiansToDegrees (std::atan2 (sx, -sy));
}
} // namespace

TEST (EditorAssets, PicturesHaveTheirFormatsAndSizes)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());
    EXPECT_EQ (bg.getWidth(), 1300);
    EXPECT_EQ (bg.getHeight(), 480);

    // A baseline JPEG carries a SOF0 frame header and no progressive SOF2.
    const auto* bytes = reinterpret_cast<const unsigned char*> (SorvendalBinaryData::background_jpg);
    bool baseline = false, progressive = false;
    // Every 0xFF byte is checked against the byte after it; i + 1 < size keeps that second read
    // inside the data.
    for (int i = 0; i + 1 < SorvendalBinaryData::background_jpgSize; ++i)
        if (bytes[i] == 0xff)
        {
            baseline |= bytes[i + 1] == 0xc0;
            progressive |= bytes[i + 1] == 0xc2;
        }
    EXPECT_TRUE (baseline);
    EXPECT_FALSE (progressive);

    const auto overlay = decode (SorvendalBinaryData::overlay_png, SorvendalBinaryData::overlay_pngSize);
    ASSERT_TRUE (overlay.isValid());
    EXPECT_EQ (overlay.getWidth(), 341);
    EXPECT_EQ (overlay.getHeight(), 341);
    EXPECT_TRUE (overlay.hasAlphaChannel());

    int minAlpha = 255, maxAlpha = 0;
    double sumAlpha = 0;
    // All 341 × 341 overlay pixels are scanned: every one must be partly translucent (alpha 4 to
    // 150), with a mean alpha near 63.
    for (int y = 0; y < 341; ++y)
        for (int x = 0; x < 341; ++x)
        {
            const int a = overlay.getPixelAt (x, y).getAlpha();
            minAlpha = std::min (minAlpha, a);
            maxAlpha = std::max (maxAlpha, a);
            sumAlpha += a;
        }
    EXPECT_GE (minAlpha, 4);
    EXPECT_LE (maxAlpha, 150);
    EXPECT_NEAR (sumAlpha / (341.0 * 341.0), 63.0, 15.0);
}

TEST (EditorAssets, KnobStripsHold129RoundFramesWithTransparentCorners)
{
    for (const auto& s : strips)
    {
        SCOPED_TRACE (s.name);
        const auto strip = decode (s.data, s.size);
        ASSERT_TRUE (strip.isValid());
        EXPECT_EQ (strip.getWidth(), s.frameSize);
        EXPECT_EQ (strip.getHeight(), s.frameSize * 129);

        const int n = s.frameSize;
        for (int frame = 0; frame < 129; ++frame)
        {
            const int top = frame * n;
            // These are the four corners plus the points six pixels in along the diagonal, all of
            // which must be fully transparent; the frame's centre must be opaque.
            for (auto [x, y] : { std::pair { 0, 0 }, { n - 1, 0 }, { 0, n - 1 }, { n - 1, n - 1 }, { 6, 6 }, { n - 7, n - 7 } })
                ASSERT_EQ (strip.getPixelAt (x, top + y).getAlpha(), 0) << "frame " << frame;

            ASSERT_EQ (strip.getPixelAt (n / 2, top + n / 2).getAlpha(), 255) << "frame " << frame;
        }
    }
}

TEST (EditorAssets, PointerSweepsClockwiseFromHalfPastSevenToHalfPastFour)
{
    for (const auto& s : strips)
    {
        SCOPED_TRACE (s.name);
        const auto strip = decode (s.data, s.size);
        ASSERT_TRUE (strip.isValid());

        // The three checks span 270° over 128 frame steps, which is about 2.1° per frame, with 8°
        // of tolerance.
        EXPECT_NEAR (pointerAngle (strip, 0), -135.0, 8.0);
        EXPECT_NEAR (pointerAngle (strip, 64), 0.0, 8.0);
        EXPECT_NEAR (pointerAngle (strip, 128), 135.0, 8.0);

        // Frames 0, 8, …, 128 are sampled, 17 in all. Their angles must rise strictly, and the
        // start value of -180 lets frame 0 (about -135) pass.
        double previous = -180.0;
        for (int frame = 0; frame < 129; frame += 8)
        {
            const double angle = pointerAngle (strip, frame);
            EXPECT_GT (angle, previous) << "frame " << frame;
            previous = angle;
        }
    }
}

TEST (EditorAssets, FrequencyScaleLabelsAreCentredOnTheGridLines)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    // The scale sits between the branding strip and the display (editor rows 40..52).
    const int top = 80, bottom = 105;

    for (float f : { 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f, 100.0f, 150.0f, 200.0f })
    {
        // gridX is in editor coordinates, so it is doubled to reach picture pixels.
        const int centre = juce::roundToInt (2.0f * editortest::gridX (f));
        int left = 100000, right = -1;

        // The search runs 26 picture pixels either side of the grid line, clamped to the 0 to 1299
        // picture width.
        for (int x = std::max (0, centre - 26); x <= std::min (1299, centre + 26); ++x)
            for (int y = top; y <= bottom; ++y)
                if (editortest::brightness (bg.getPixelAt (x, y)) > 110.0f)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }

        ASSERT_GE (right, left) << f << " Hz: no label found";
        // The label's midpoint, the middle of its leftmost and rightmost bright pixels, must lie
        // within 3 pixels of the line.
        EXPECT_NEAR ((left + right) / 2.0, centre, 3.0) << f << " Hz";
    }
}

TEST (EditorAssets, CaptionsSitBesideTheirControls)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    // Counts bright (lettering) pixels in an editor-coordinate rectangle of the picture.
    const auto letteringIn = [&bg] (int x, int y, int w, int h)
    {
        int count = 0;
        // Editor coordinates are doubled here; for example, (390, 0, 60, 9) scans picture columns
        // 780 to 899 and rows 0 to 17.
        for (int py = 2 * y; py < 2 * (y + h); ++py)
            for (int px = 2 * x; px < 2 * (x + w); ++px)
                count += editortest::brightness (bg.getPixelAt (px, py)) > 120.0f ? 1 : 0;
        return count;
    };

    EXPECT_GT (letteringIn (390, 0, 60, 9), 40) << "LUFS in/out above the readouts";
    EXPECT_GT (letteringIn (80, 200, 75, 18), 100) << "Anti-masking left of the Depth knob";
    EXPECT_GT (letteringIn (226, 200, 18, 18), 15) << "Q left of the PeakQ knob";
    EXPECT_GT (letteringIn (436, 200, 110, 18), 100) << "Harmonic enrichment right of its knob";
    EXPECT_GT (letteringIn (15, 10, 150, 25), 200) << "branding along the top";

    // The readout wells themselves stay dark: the readouts draw there.
    EXPECT_EQ (letteringIn (367, 11, 49, 14), 0);
    // Both readout wells must have no pixel brighter than the 120 lettering threshold.
    EXPECT_EQ (letteringIn (423, 11, 49, 14), 0);
}
