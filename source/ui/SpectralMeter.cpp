#include "ui/SpectralMeter.h"

#include "dsp/SharedFloats.h"

#include "SorvendalBinaryData.h"
#include "ui/EmbeddedFonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int reservedBins = 80;

/** Compares a value the audio thread may be rewriting with the one last painted. */
bool sameAsShown (const float& live, float shown) noexcept
{
    return SharedFloats::load (live) == shown;
}
constexpr float minimumLevel = 1.0e-21f;

float spectrumY (float power, float h) noexcept
{
    // 0 dB power on the top line, 90 dB lower on the bottom line.
    const float v = juce::jlimit (0.0f, 1.0f, std::log10 (juce::jmax (power, minimumLevel)) * 0.11111111f + 1.0f);
    return (1.0f - v) * h + 2.0f;
}

float dipY (float response, float h) noexcept
{
    // +3 dB on the top line, -40 dB on the bottom line.
    return (std::log10 (juce::jmax (response, minimumLevel)) * -0.46511626f + 0.069767475f) * h + 2.0f;
}

juce::Colour bandColour (float alpha) noexcept
{
    return juce::Colour ((juce::uint8) 0x80, (juce::uint8) 0x00, (juce::uint8) 0x1f, alpha);
}

/** A colour with its red, green and blue scaled: the trail's halos are darker shades of its line. */
juce::Colour shade (juce::Colour c, float factor, float alpha) noexcept
{
    const auto scaled = [factor] (juce::uint8 v) { return (juce::uint8) juce::roundToInt ((float) v * factor); };
    return juce::Colour (scaled (c.getRed()), scaled (c.getGreen()), scaled (c.getBlue()), alpha);
}

/** Copies an opaque layer onto another of the same size and format. */
void copyLayer (juce::Image& dest, juce::Image source)
{
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (from.width * from.pixelStride);

    for (int y = 0; y < from.height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);
}

/** Composites a premultiplied ARGB layer over the opaque RGB frame inside an area, with
    the framework's own "over" arithmetic. Transparent pixels, most of a thin curve's
    layer, are skipped. */
void blendOver (juce::Image& dest, juce::Image source, juce::Rectangle<int> area)
{
    area = area.getIntersection (dest.getBounds()).getIntersection (source.getBounds());
    if (area.isEmpty())
        return;

    const juce::Image::BitmapData from (source, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                juce::Image::BitmapData::readWrite);
    jassert (from.pixelStride == 4 && to.pixelStride == 3);

    // Both formats keep blue, green and red in the same byte order; ARGB adds alpha after them.
    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* s = from.getLinePointer (y);
        auto* d = to.getLinePointer (y);

        for (int x = 0; x < area.getWidth(); ++x, s += 4, d += 3)
        {
            const int keep = 256 - s[juce::PixelARGB::indexA];
            if (keep == 256)
                continue;

            d[0] = (juce::uint8) juce::jmin (255, s[0] + ((d[0] * keep) >> 8));
            d[1] = (juce::uint8) juce::jmin (255, s[1] + ((d[1] * keep) >> 8));
            d[2] = (juce::uint8) juce::jmin (255, s[2] + ((d[2] * keep) >> 8));
        }
    }
}

/** Paints a colour through a coverage mask onto the opaque RGB frame inside an area. The
    mask is mostly empty, so empty runs are stepped over eight pixels at a time. */
void blendMask (juce::Image& dest, juce::Image mask, juce::Colour colour, juce::Rectangle<int> area)
{
    area = area.getIntersection (dest.getBounds()).getIntersection (mask.getBounds());
    if (area.isEmpty())
        return;

    const juce::Image::BitmapData from (mask, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                juce::Image::BitmapData::readWrite);
    jassert (from.pixelStride == 1 && to.pixelStride == 3);

    const int c[3] = { colour.getBlue(), colour.getGreen(), colour.getRed() };
    const int width = area.getWidth();

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* m = from.getLinePointer (y);
        auto* d = to.getLinePointer (y);

        for (int x = 0; x < width; ++x)
        {
            if (x + 8 <= width)
            {
                juce::uint64 eight;
                std::memcpy (&eight, m + x, sizeof (eight));
                if (eight == 0)
                {
                    x += 7;
                    continue;
                }
            }

            const int a = m[x];
            if (a == 0)
                continue;

            auto* p = d + 3 * x;
            for (int k = 0; k < 3; ++k)
                p[k] = (juce::uint8) ((c[k] * (a + 1) + p[k] * (255 - a)) >> 8);
        }
    }
}

/** Composites a layer kept as two planes in the frame's own RGB layout: its premultiplied
    colour, and per channel what it leaves of the frame (255 minus its alpha). A plain byte
    loop the compiler widens, for a layer that covers every pixel. */
void blendPlanes (juce::Image& dest, juce::Image colourPlane, juce::Image keepPlane)
{
    juce::Image::BitmapData to (dest, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData colours (colourPlane, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData keeps (keepPlane, juce::Image::BitmapData::readOnly);
    const int rowBytes = to.width * to.pixelStride;

    for (int y = 0; y < to.height; ++y)
    {
        auto* __restrict d = to.getLinePointer (y);
        const auto* __restrict c = colours.getLinePointer (y);
        const auto* __restrict k = keeps.getLinePointer (y);

        for (int i = 0; i < rowBytes; ++i)
            d[i] = (juce::uint8) (c[i] + ((d[i] * (k[i] + 1)) >> 8));
    }
}

/** Splits a premultiplied ARGB layer into the two planes blendPlanes takes. */
void splitIntoPlanes (juce::Image layer, juce::Image& colourPlane, juce::Image& keepPlane)
{
    const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData colours (colourPlane, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData keeps (keepPlane, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < from.height; ++y)
    {
        const auto* s = from.getLinePointer (y);
        auto* c = colours.getLinePointer (y);
        auto* k = keeps.getLinePointer (y);

        for (int x = 0; x < from.width; ++x, s += 4, c += 3, k += 3)
            for (int i = 0; i < 3; ++i)
            {
                c[i] = s[i];
                k[i] = (juce::uint8) (255 - s[juce::PixelARGB::indexA]);
            }
    }
}

/** Multiplies every byte of a layer inside an area by factor / 256: a premultiplied picture
    or a mask fades, and truncation takes every pixel to zero in the end. */
void fadeLayer (juce::Image& layer, juce::Rectangle<int> area, int factor)
{
    area = area.getIntersection (layer.getBounds());
    if (area.isEmpty())
        return;

    juce::Image::BitmapData data (layer, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::readWrite);
    const int rowBytes = area.getWidth() * data.pixelStride;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        auto* p = data.getLinePointer (y);
        for (int i = 0; i < rowBytes; ++i)
            p[i] = (juce::uint8) ((p[i] * factor) >> 8);
    }
}
} // namespace

SpectralMeter::SpectralMeter()
    : monoTypeface (EmbeddedFonts::createMonoBold()),
      overlayImage (juce::ImageFileFormat::loadFrom (SorvendalBinaryData::overlay_png,
                                                     (size_t) SorvendalBinaryData::overlay_pngSize))
{
    for (auto* v : { &binPositions, &pointX, &pointY, &controlInX, &controlInY, &controlOutX, &controlOutY, &painted.power })
        v->reserve (reservedBins);

    // Every pixel is painted over black, so nothing behind the display needs painting first.
    setOpaque (true);

    // Kept at 40 % so that it only tints the black field.
    if (overlayImage.isValid())
        overlayImage.multiplyAllAlphas (0.4f);
}

void SpectralMeter::ensureBinCapacity (int numBinsNeeded)
{
    if ((int) binPositions.size() >= numBinsNeeded)
        return;

    for (auto* v : { &binPositions, &pointX, &pointY, &controlInX, &controlInY, &controlOutX, &controlOutY })
        v->resize ((size_t) numBinsNeeded);
}

float SpectralMeter::logPosition (float frequencyHz) noexcept
{
    return std::log10 (frequencyHz) * 1.0000001f - 1.3010302f;
}

juce::Colour SpectralMeter::spectrumColour (bool key) noexcept
{
    return key ? juce::Colour (0xff3c9ad6) : juce::Colour (0xff808080);
}

void SpectralMeter::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void SpectralMeter::paint (juce::Graphics& g)
{
    placeLayers (DevicePlacement::of (g, *this));
    updateUnderLayer();
    updateDipLayer();
    const bool spectrum = advanceTrail();
    composeFrame (spectrum);
    placement.drawAligned (g, frame);
    rememberPaintedState();
}

void SpectralMeter::placeLayers (const DevicePlacement& newPlacement)
{
    const auto area = newPlacement.deviceArea (getLocalBounds());

    if (newPlacement == placement && area == deviceArea && frame.isValid())
        return;

    placement = newPlacement;
    deviceArea = area;
    underLayer = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    trailLayer = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    dipLayer = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    glassColours = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    glassKeeps = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    frame = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

    numShownBands = -1;
    dipLayerValid = false;
    dipBounds = {};
    trailStrokeBounds.fill ({});

    juce::Image glassLayer (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics glass (glassLayer);
        glass.addTransform (placement.toDevice());
        paintGlassAndFrame (glass, getWidth(), getHeight());
    }
    splitIntoPlanes (glassLayer, glassColours, glassKeeps);
}

juce::Rectangle<int> SpectralMeter::deviceBoundsOf (const juce::Path& path, float margin) const
{
    return path.getBoundsTransformed (placement.toDevice()).expanded (margin).getSmallestIntegerContainer()
               .getIntersection (deviceArea);
}

float SpectralMeter::bandStrength() const noexcept
{
    return (dynamicsGainDb * 0.07f + 0.6f) * std::sqrt (juce::jmax (enrichmentAmount, 0.000001f));
}

bool SpectralMeter::spectrumIsDrawable() const noexcept
{
    return powerSpectrum != nullptr && lowBinLimit >= 0 && (int) binPositions.size() >= lowBinLimit + 3;
}

bool SpectralMeter::hasNewContent() const
{
    if (contentChanged || bypassed != painted.bypassed || visibleTrackedFrequency() != painted.trackedFrequency
        || trackingKey != painted.trackingKey || keyMissing != painted.keyMissing)
        return true;

    if (painted.trackedFrequency > 0.0f && bandStrength() != painted.bandStrength)
        return true;

    const bool spectrum = spectrumIsDrawable();

    if (spectrum != painted.spectrumDrawn)
        return true;

    if (spectrum)
    {
        // A spectrum that stands still still moves the trail until every curve in it is the same.
        if (lowBinLimit != painted.lowBinLimit || unchangedTrailPaints < trailLength
            || ! std::equal (powerSpectrum, powerSpectrum + lowBinLimit + 3, painted.power.begin(), sameAsShown))
            return true;
    }

    const bool dip = dipIsDrawable();

    if (dip != painted.dipDrawn)
        return true;

    // While the processor rewrites its curve the paint keeps its last copy, so only a complete curve counts.
    return dip && curvesReady != 0 && ! std::equal (dipCurve, dipCurve + numDisplayPoints, painted.dipCurve.begin(), sameAsShown);
}

void SpectralMeter::rememberPaintedState()
{
    painted.bypassed = bypassed;
    painted.trackingKey = trackingKey;
    painted.keyMissing = keyMissing;
    painted.trackedFrequency = visibleTrackedFrequency();
    painted.bandStrength = bandStrength();
    painted.spectrumDrawn = spectrumIsDrawable();
    painted.lowBinLimit = painted.spectrumDrawn ? lowBinLimit : -1;
    painted.dipDrawn = dipIsDrawable();

    for (size_t i = 0; i < (size_t) numDisplayPoints; ++i)
        painted.dipCurve[i] = (float) dipCurveCopy[i];

    contentChanged = false;
}

//==============================================================================
int SpectralMeter::collectBands (std::array<Band, maxBands>& bands) const
{
    if (! (trackedFrequency > 10.0f))
        return 0;

    int n = 0;

    for (int k = 2; k <= 5; ++k)
    {
        const float strength = bandStrength() / (float) (k - 1);
        const float below = trackedFrequency / (float) k;

        if (below > 20.0f)
        {
            const float xLog = logPosition (below);
            // Bands fade out as they reach the display's left edge...
            const float fade = xLog < 0.1f ? juce::jmax (10.0f * xLog, 0.0f) : 1.0f;
            bands[(size_t) n++] = { xLog, bandColour (strength * 0.12f * fade).getARGB() };
        }

        const float above = trackedFrequency * (float) k;

        if (above < 200.0f)
        {
            const float xLog = logPosition (above);
            // ...and its right edge.
            const float fade = xLog > 0.9f ? juce::jmax (10.0f - 10.0f * xLog, 0.0f) : 1.0f;
            bands[(size_t) n++] = { xLog, bandColour (strength * 0.12f * fade).getARGB() };
        }
    }

    return n;
}

void SpectralMeter::updateUnderLayer()
{
    // The band colours are whole alpha steps, so a strength that moves less than a step
    // draws the same pixels: the layer is drawn again only when a band really changes.
    std::array<Band, maxBands> bands;
    const int n = collectBands (bands);

    if (n == numShownBands && std::equal (bands.begin(), bands.begin() + n, shownBands.begin(),
                                          [] (const Band& a, const Band& b) { return ! (a != b); }))
        return;

    shownBands = bands;
    numShownBands = n;

    // Between the ends of the grid lines and bands every row is the same: the rows near the
    // top and bottom edges are drawn, one middle row too, and the rest are copies of it.
    const int width = underLayer.getWidth();
    const int height = underLayer.getHeight();
    const int edgeRows = juce::jmin ((height + 1) / 2, (int) std::ceil (6.0f * placement.scale) + 2);
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    const auto drawRows = [&] (int top, int rows)
    {
        juce::Graphics g (underLayer);
        g.reduceClipRegion (0, top, width, rows);
        g.fillAll (juce::Colour (0xff000000));
        g.addTransform (placement.toDevice());
        paintGrid (g, w, h);

        for (int i = 0; i < n; ++i)
            paintBand (g, bands[(size_t) i], w, h);
    };

    drawRows (0, edgeRows);
    drawRows (height - edgeRows, edgeRows);

    if (height - 2 * edgeRows > 0)
    {
        drawRows (edgeRows, 1);
        juce::Image::BitmapData data (underLayer, juce::Image::BitmapData::readWrite);
        const auto rowBytes = (size_t) (width * data.pixelStride);

        for (int y = edgeRows + 1; y < height - edgeRows; ++y)
            std::memcpy (data.getLinePointer (y), data.getLinePointer (edgeRows), rowBytes);
    }
}

void SpectralMeter::updateDipLayer()
{
    if (! dipIsDrawable())
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();

    // While the processor rewrites its curve the last complete copy is drawn again.
    if (curvesReady != 0)
        for (int i = 0; i < numDisplayPoints; ++i)
            dipCurveCopy[(size_t) i] = (double) SharedFloats::load (dipCurve[i]);

    // Most of the curve is a flat line: points that lie on the line through their neighbours
    // (to a hundredth of a device pixel) are left out. The stroke looks the same, and the
    // rasteriser no longer sorts hundreds of tiny edges on the same few rows.
    const auto pointAt = [&] (int i)
    {
        return juce::Point<float> (displayLogPositions[i] * (w - 8.0f) + 3.0f, dipY ((float) dipCurveCopy[(size_t) i], h));
    };
    const float tolerance = 0.01f / juce::jmax (placement.scale, 0.01f);

    nextDipPath.clear();
    auto kept = pointAt (0);
    nextDipPath.startNewSubPath (kept);

    for (int i = 1; i < numDisplayPoints - 1; ++i)
    {
        const auto p = pointAt (i);
        const auto next = pointAt (i + 1);
        const float along = (p.x - kept.x) / juce::jmax (next.x - kept.x, 1.0e-6f);

        if (std::abs (kept.y + along * (next.y - kept.y) - p.y) > tolerance)
        {
            nextDipPath.lineTo (p);
            kept = p;
        }
    }

    nextDipPath.lineTo (pointAt (numDisplayPoints - 1));

    // The curve stands still whenever the tracked note and the depth do: its layer is kept.
    if (dipLayerValid && nextDipPath == dipPath)
        return;

    dipPath.swapWithPath (nextDipPath);
    dipLayer.clear (dipBounds);
    dipBounds = {};

    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::beveled;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
    const float widths[] = { 9.0f, 6.0f, 3.0f };
    const juce::uint32 colours[] = { 0xcc000000, 0x99ffe600, 0xffffe600 };

    juce::Graphics g (dipLayer);
    g.addTransform (placement.toDevice());
    juce::Path outline;

    for (size_t i = 0; i < 3; ++i)
    {
        juce::PathStrokeType (widths[i], joint, cap).createStrokedPath (outline, dipPath, {}, placement.scale);
        g.setColour (juce::Colour (colours[i]));
        g.fillPath (outline);
        dipBounds = dipBounds.getUnion (deviceBoundsOf (outline, 2.0f));
    }

    dipLayerValid = true;
}

void SpectralMeter::buildNewestCurve()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    newestCurve.clear();

    for (int j = 1; j <= lowBinLimit + 2; ++j)
    {
        pointX[(size_t) j] = binPositions[(size_t) j] * (w - 8.0f) + 3.0f;
        pointY[(size_t) j] = spectrumY (painted.power[(size_t) j], h);
    }

    if (lowBinLimit <= 0)
        return;

    // Catmull-Rom-like tangents from the neighbours give a smooth curve through the bins.
    for (int n = 2; n <= lowBinLimit + 1; ++n)
    {
        const auto i = (size_t) n;
        const float slope = 0.25f * (pointY[i + 1] - pointY[i - 1]) / juce::jmax (pointX[i + 1] - pointX[i - 1], 0.0000001f);

        controlInX[i] = pointX[i] + 0.25f * (pointX[i - 1] - pointX[i]);
        controlInY[i] = pointY[i] + slope * (pointX[i - 1] - pointX[i]);
        controlOutX[i] = pointX[i] + 0.25f * (pointX[i + 1] - pointX[i]);
        controlOutY[i] = pointY[i] + slope * (pointX[i + 1] - pointX[i]);
    }

    newestCurve.startNewSubPath (pointX[2], pointY[2]);

    for (int k = 2; k <= lowBinLimit; ++k)
    {
        const auto i = (size_t) k;
        newestCurve.cubicTo (controlOutX[i], controlOutY[i], controlInX[i + 1], controlInY[i + 1], pointX[i + 1], pointY[i + 1]);
    }
}

bool SpectralMeter::advanceTrail()
{
    if (! spectrumIsDrawable())
        return false;

    // The spectrum is taken once, so the curve and the record of what was drawn agree
    // even while the audio thread rewrites it.
    painted.power.resize ((size_t) lowBinLimit + 3);
    for (size_t j = 0; j < painted.power.size(); ++j)
        painted.power[j] = SharedFloats::load (powerSpectrum[j]);

    buildNewestCurve();
    unchangedTrailPaints = newestCurve == previousCurve ? unchangedTrailPaints + 1 : 0;
    previousCurve = newestCurve;

    // Every older spectrum fades by one step; the area any of them still covers is all that is touched.
    juce::Rectangle<int> covered;
    for (const auto& r : trailStrokeBounds)
        covered = covered.getUnion (r);
    fadeLayer (trailLayer, covered, trailFadePer256);

    // The curve is smooth, so its joints are too small for their style to show: bevelled
    // joints give the same pixels from much shorter outlines.
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::beveled;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
    juce::PathStrokeType (3.0f, joint, cap).createStrokedPath (newestLine, newestCurve, {}, placement.scale);
    juce::PathStrokeType (7.0f, joint, cap).createStrokedPath (haloOuter, newestCurve, {}, placement.scale);
    juce::PathStrokeType (5.0f, joint, cap).createStrokedPath (haloInner, newestCurve, {}, placement.scale);

    // The slot taken over held a stroke faded trailLength times: it is transparent by now.
    newestTrailSlot = (newestTrailSlot + 1) % trailLength;
    trailStrokeBounds[(size_t) newestTrailSlot] = deviceBoundsOf (newestLine, 2.0f);

    // The mask holds coverage only; the spectrum's colour is applied as it is composed.
    juce::Graphics g (trailLayer);
    g.addTransform (placement.toDevice());
    g.setColour (juce::Colours::white);
    g.fillPath (newestLine);
    return true;
}

void SpectralMeter::composeFrame (bool withSpectrum)
{
    copyLayer (frame, underLayer);
    const int w = getWidth();
    const int h = getHeight();

    if (withSpectrum)
    {
        // The newest spectrum's halo, under the trail whose top stroke it surrounds.
        juce::Graphics g (frame);
        g.addTransform (placement.toDevice());
        const auto colour = spectrumColour (trackingKey);
        g.setColour (shade (colour, 0.4f, 0.3f));
        g.fillPath (haloOuter);
        g.setColour (shade (colour, 0.7f, 0.6f));
        g.fillPath (haloInner);
    }

    if (withSpectrum)
    {
        juce::Rectangle<int> covered;
        for (const auto& r : trailStrokeBounds)
            covered = covered.getUnion (r);
        blendMask (frame, trailLayer, spectrumColour (trackingKey), covered);
    }

    if (dipLayerValid && dipIsDrawable())
        blendOver (frame, dipLayer, dipBounds);

    if (bypassed || keyMissing)
    {
        juce::Graphics g (frame);
        g.addTransform (placement.toDevice());

        if (bypassed)
            paintBypassVeil (g, w, h);
        if (keyMissing)
            paintKeyMissingNote (g, w);
    }

    blendPlanes (frame, glassColours, glassKeeps);
}

//==============================================================================
void SpectralMeter::paintGrid (juce::Graphics& g, float w, float h) const
{
    static constexpr float gridPositions[] = { 0.0f, 0.1760912f, 0.30103f, 0.39794f, 0.4771213f,
                                               0.5440681f, 0.60206f, 0.6532125f, 0.69897f, 0.8750613f };

    g.setColour (juce::Colour (0x26ffffff));

    for (auto xLog : gridPositions)
        g.fillRect (xLog * (w - 8.0f) - 0.8f, 4.0f, 1.6f, h - 5.0f);
}

void SpectralMeter::paintBand (juce::Graphics& g, const Band& band, float w, float h) const
{
    g.setColour (juce::Colour (band.argb));

    // Stacked translucent layers make a soft band that is densest at its centre.
    const float centre = band.xLog * w;

    for (int layer = 0; layer < 8; ++layer)
    {
        const float width = (0.06f - 0.0075f * (float) layer) * w;
        g.fillRect (centre - 0.5f * width, 2.0f, width, h - 4.0f);
    }
}

void SpectralMeter::paintBypassVeil (juce::Graphics& g, int w, int h) const
{
    g.setColour (juce::Colour (0xd1000000));
    g.fillRect (0, 0, w, h);
    g.setFont (EmbeddedFonts::fontFrom (monoTypeface, 84.0f));
    g.setColour (juce::Colour (0x4cffffff));
    g.drawFittedText ("BYPASSED", 0, 0, w, h, juce::Justification::centred, 1);
}

void SpectralMeter::paintKeyMissingNote (juce::Graphics& g, int w) const
{
    // In the top right corner, clear of the dip line's flat top at +0 dB.
    g.setFont (EmbeddedFonts::fontFrom (monoTypeface, 11.0f));
    g.setColour (spectrumColour (true).brighter (0.4f));
    g.drawText ("NO KEY ROUTED", w - 118, 14, 108, 14, juce::Justification::centredRight, false);
}

void SpectralMeter::paintGlassAndFrame (juce::Graphics& g, int w, int h) const
{
    const float wf = (float) w;
    const float hf = (float) h;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x26ffffff), 0.0f, 0.0f,
                                             juce::Colour (0x00ffffff), 0.24f * hf, 0.026f * wf, false));
    g.fillRect (3, 3, (int) (0.057f * wf), (int) (0.52f * hf));

    if (overlayImage.isValid())
        g.drawImage (overlayImage, 0, 0, w, h, 0, 0, overlayImage.getWidth(), overlayImage.getHeight());

    g.setColour (juce::Colour (0xff000000));
    g.drawRect (0, 0, w, h, 2);
    g.setColour (juce::Colour (0xff4c4c4c));
    g.fillRect (0, 0, 2, h);
    g.setColour (juce::Colour (0xffa6a6a6));
    g.fillRect (w - 2, 0, 2, h);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xe6808080), 0.0f, 0.0f,
                                             juce::Colour (0x4c808080), wf, 0.0f, false));
    g.fillRect (2, 0, w - 5, 2);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x66808080), 0.0f, 0.0f,
                                             juce::Colour (0xb2808080), wf, 0.0f, false));
    g.fillRect (2, h - 2, w - 4, 2);
}
