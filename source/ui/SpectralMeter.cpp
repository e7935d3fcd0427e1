#include "ui/SpectralMeter.h"
#include "ui/WideLoop.h"

#include "dsp/SharedFloats.h"

#include "SorvendalBinaryData.h"
#include "ui/EmbeddedFonts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
constexpr int reservedBins = 80;

/** Pixels the frame's composition judges together, whether any stroke of the spectrum lies
    there: short enough to step over the gaps between the strokes, long enough for the blends
    to run in whole vectors. The strips of columns that changed start on these. */
constexpr int chunkPixels = 16;

/** Chunks in a strip of the columns whose changed rows are kept together. */
constexpr int chunksPerStrip = 2;

/** Most pieces one bin-to-bin curve of the spectrum is cut into. */
constexpr int maxPiecesPerBin = 24;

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

/** Copies an area of a layer onto the same place of another of the same size and format. */
void copyArea (juce::Image& dest, juce::Image source, juce::Rectangle<int> area)
{
    area = area.getIntersection (dest.getBounds()).getIntersection (source.getBounds());
    if (area.isEmpty())
        return;

    const juce::Image::BitmapData from (source, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (area.getWidth() * from.pixelStride);

    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);
}

/** Sets every byte of a layer inside an area to a value, zero unless told. */
void clearArea (juce::Image& layer, juce::Rectangle<int> area, juce::uint8 value = 0)
{
    area = area.getIntersection (layer.getBounds());
    if (area.isEmpty())
        return;

    juce::Image::BitmapData data (layer, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (area.getWidth() * data.pixelStride);

    for (int y = 0; y < area.getHeight(); ++y)
        std::memset (data.getLinePointer (y), value, rowBytes);
}


/** One byte of a layer kept as two planes laid over a byte below it: the layer's premultiplied
    colour plus what it keeps (255 minus its alpha) of what lies below. */
inline juce::uint8 underPlanes (juce::uint8 below, juce::uint8 colour, juce::uint8 keep) noexcept
{
    // The product stays within 16 bits, which lets the compiler widen loops of this eight bytes at a time.
    const auto kept = (juce::uint16) ((juce::uint16) (below * (keep + 1)) >> 8);
    return (juce::uint8) juce::jmin (255, colour + kept);
}

/** A row of combinePlanes. */
SORVENDAL_WIDE_LOOP
void combinePlaneBytes (juce::uint8* __restrict outC, juce::uint8* __restrict outK,
                        const juce::uint8* __restrict lowerC, const juce::uint8* __restrict lowerK,
                        const juce::uint8* __restrict upperC, const juce::uint8* __restrict upperK, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        outC[i] = underPlanes (lowerC[i], upperC[i], upperK[i]);
        // (a + 1)(b + 1) - 1 over 256 keeps a full keep of either exactly; taken modulo 2^16
        // the one product that does not fit (256 x 256) still comes out right.
        outK[i] = (juce::uint8) ((juce::uint16) ((lowerK[i] + 1) * (upperK[i] + 1) - 1) >> 8);
    }
}

/** Lays two layers kept as colour and keep planes (see underPlanes), the upper over the
    lower, into one pair: all that lies over the spectrum then costs one multiply-add per
    byte. Where both cover a pixel their keeps are multiplied and rounded once: a level at
    most from laying them one after the other. */
void combinePlanes (juce::Image lowerColours, juce::Image lowerKeeps, juce::Image upperColours, juce::Image upperKeeps,
                    juce::Image& colours, juce::Image& keeps, juce::Rectangle<int> area)
{
    area = area.getIntersection (colours.getBounds());
    if (area.isEmpty())
        return;

    const auto x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    constexpr auto readOnly = juce::Image::BitmapData::readOnly;
    const juce::Image::BitmapData lc (lowerColours, x0, y0, w, h, readOnly), lk (lowerKeeps, x0, y0, w, h, readOnly);
    const juce::Image::BitmapData uc (upperColours, x0, y0, w, h, readOnly), uk (upperKeeps, x0, y0, w, h, readOnly);
    juce::Image::BitmapData c (colours, x0, y0, w, h, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData k (keeps, x0, y0, w, h, juce::Image::BitmapData::writeOnly);
    const int rowBytes = w * c.pixelStride;

    for (int y = 0; y < h; ++y)
        combinePlaneBytes (c.getLinePointer (y), k.getLinePointer (y), lc.getLinePointer (y), lk.getLinePointer (y),
                           uc.getLinePointer (y), uk.getLinePointer (y), rowBytes);
}

/** A run of bytes where no stroke of the spectrum lies: what lies above it over the grid and bands. */
SORVENDAL_WIDE_LOOP
void composePlaneBytes (juce::uint8* __restrict frame, const juce::uint8* __restrict under,
                        const juce::uint8* __restrict aboveColour, const juce::uint8* __restrict aboveKeep, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        frame[i] = underPlanes (under[i], aboveColour[i], aboveKeep[i]);
}

/** The spectrum's three masks (outer halo, inner halo, trail) in the order they are laid,
    each with its colour at its own opacity. A mask holds its coverage in all three bytes of
    each pixel, in the frame's RGB layout, so every byte is blended alike, by one plain loop. */
struct CurveMasks
{
    std::array<juce::Image*, 3> masks {};
    std::array<const juce::uint8*, 3> colourRows {};   // each colour's bytes over a whole row
    std::array<juce::uint16, 3> opacity {};            // 1-256
};

/** A byte with a colour laid over it at a mask's coverage, as the framework lays a colour
    over an opaque pixel; no coverage leaves it as it was. */
inline juce::uint16 layOver (juce::uint16 below, juce::uint8 coverage, juce::uint16 opacity, juce::uint8 colour) noexcept
{
    const auto a = (juce::uint16) ((juce::uint16) (coverage * opacity) >> 8);
    const auto weight = (juce::uint16) (a + (a != 0 ? 1 : 0));
    return (juce::uint16) ((juce::uint16) (colour * weight + below * (256 - weight)) >> 8);
}

/** Composes a run of bytes where the spectrum lies: the masks over the grid and bands, then
    what lies above them. Every step stays within 16 bits, so the compiler widens the loop. */
SORVENDAL_WIDE_LOOP
void composeCurveBytes (juce::uint8* __restrict frame, const juce::uint8* __restrict under,
                        const juce::uint8* __restrict outer, const juce::uint8* __restrict inner,
                        const juce::uint8* __restrict trail, const juce::uint8* __restrict outerColour,
                        const juce::uint8* __restrict innerColour, const juce::uint8* __restrict trailColour,
                        const juce::uint8* __restrict aboveColour, const juce::uint8* __restrict aboveKeep,
                        juce::uint16 outerOpacity, juce::uint16 innerOpacity, juce::uint16 trailOpacity, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        auto v = (juce::uint16) under[i];
        v = layOver (v, outer[i], outerOpacity, outerColour[i]);
        v = layOver (v, inner[i], innerOpacity, innerColour[i]);
        v = layOver (v, trail[i], trailOpacity, trailColour[i]);
        frame[i] = underPlanes ((juce::uint8) v, aboveColour[i], aboveKeep[i]);
    }
}

/** composeCurveBytes where the halos lie nowhere: the older strokes, which are most of the
    trail, cost one mask instead of three. */
SORVENDAL_WIDE_LOOP
void composeTrailBytes (juce::uint8* __restrict frame, const juce::uint8* __restrict under,
                        const juce::uint8* __restrict trail, const juce::uint8* __restrict trailColour,
                        const juce::uint8* __restrict aboveColour, const juce::uint8* __restrict aboveKeep,
                        juce::uint16 trailOpacity, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        frame[i] = underPlanes ((juce::uint8) layOver (under[i], trail[i], trailOpacity, trailColour[i]),
                                aboveColour[i], aboveKeep[i]);
}

/** Which chunks of the frame's rows (runs of chunkPixels pixels from its left edge) the
    spectrum's masks covered when they were last composed, and where more than the masks
    changed: per strip of chunksPerStrip chunks, the rows in which every pixel is composed. */
struct ChunkCoverage
{
    juce::uint8* covered = nullptr;    // per row, per chunk
    int chunksPerRow = 0;
    /** Per row, per chunk: the trail tick at which a line or a halo was last laid there. A
        line has faded to nothing trailLength ticks later and a halo is gone the tick after,
        so these tell where the masks may be non-zero without reading them. */
    const juce::uint16* lineAt = nullptr;
    const juce::uint16* haloAt = nullptr;
    juce::uint16 tick = 0;
    juce::uint8* runKinds = nullptr;   // room for one row's chunks: what each of them needs
    const juce::Range<int>* wholeRows = nullptr;   // per strip
};

/** Composes an area of the frame: the masks laid over the grid and bands, and what lies
    above them over that; chunks no mask covers skip the masks. Where only the masks changed,
    chunks they neither cover now nor covered before are left as they are. The area starts on
    a chunk's edge. */
void composeFrame (juce::Image& frame, juce::Image under, juce::Image aboveColours, juce::Image aboveKeeps,
                   const CurveMasks* curves, const ChunkCoverage& coverage, juce::Rectangle<int> area)
{
    area = area.getIntersection (frame.getBounds());
    if (area.isEmpty())
        return;

    constexpr int chunkBytes = chunkPixels * 3;
    jassert (area.getX() % chunkPixels == 0);

    const auto x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    constexpr auto readOnly = juce::Image::BitmapData::readOnly;
    juce::Image::BitmapData to (frame, x0, y0, w, h, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData underData (under, x0, y0, w, h, readOnly);
    const juce::Image::BitmapData colourData (aboveColours, x0, y0, w, h, readOnly);
    const juce::Image::BitmapData keepData (aboveKeeps, x0, y0, w, h, readOnly);
    const int rowBytes = w * to.pixelStride;

    if (curves == nullptr)
    {
        for (int y = 0; y < h; ++y)
            composePlaneBytes (to.getLinePointer (y), underData.getLinePointer (y), colourData.getLinePointer (y),
                               keepData.getLinePointer (y), rowBytes);
        return;
    }

    const juce::Image::BitmapData maskData[3] = { { *curves->masks[0], x0, y0, w, h, readOnly },
                                                  { *curves->masks[1], x0, y0, w, h, readOnly },
                                                  { *curves->masks[2], x0, y0, w, h, readOnly } };
    const auto rowStart = (size_t) (3 * x0);
    const int chunks = (rowBytes + chunkBytes - 1) / chunkBytes;
    enum : juce::uint8 { leave, planesOnly, trailAndPlanes, masksAndPlanes };
    auto* kinds = coverage.runKinds;

    for (int y = 0; y < h; ++y)
    {
        auto* d = to.getLinePointer (y);
        const auto* u = underData.getLinePointer (y);
        const auto* c = colourData.getLinePointer (y);
        const auto* k = keepData.getLinePointer (y);
        const std::array<const juce::uint8*, 3> m { maskData[0].getLinePointer (y), maskData[1].getLinePointer (y),
                                                    maskData[2].getLinePointer (y) };
        auto* covered = coverage.covered + (size_t) (y0 + y) * (size_t) coverage.chunksPerRow
                        + (size_t) (x0 / chunkPixels);

        const auto rowChunk = (size_t) (y0 + y) * (size_t) coverage.chunksPerRow + (size_t) (x0 / chunkPixels);
        const auto* lineAt = coverage.lineAt + rowChunk;
        const auto* haloAt = coverage.haloAt + rowChunk;

        for (int chunk = 0; chunk < chunks; ++chunk)
        {
            // Ticks wrap around after 65536: a chunk untouched that long may be taken for a
            // covered one, which only costs composing the masks' zeros once.
            const bool halo = haloAt[chunk] == coverage.tick;
            const bool line = (juce::uint16) (coverage.tick - lineAt[chunk]) < (juce::uint16) SpectralMeter::trailLength;
            const bool clear = ! line && ! halo;
            const auto strip = (unsigned) (x0 / chunkPixels + chunk) / (unsigned) chunksPerStrip;
            const bool whole = coverage.wholeRows[strip].contains (y0 + y);
            kinds[chunk] = halo ? masksAndPlanes : line ? trailAndPlanes : (covered[chunk] != 0 || whole) ? planesOnly : leave;
            covered[chunk] = clear ? 0 : 1;
        }

        for (int chunk = 0; chunk < chunks;)
        {
            const auto kind = kinds[chunk];
            const int start = chunk * chunkBytes;
            while (chunk < chunks && kinds[chunk] == kind)
                ++chunk;
            const int end = juce::jmin (rowBytes, chunk * chunkBytes);

            if (kind == planesOnly)
                composePlaneBytes (d + start, u + start, c + start, k + start, end - start);
            else if (kind == trailAndPlanes)
                composeTrailBytes (d + start, u + start, m[2] + start, curves->colourRows[2] + rowStart + start,
                                   c + start, k + start, curves->opacity[2], end - start);
            else if (kind == masksAndPlanes)
                composeCurveBytes (d + start, u + start, m[0] + start, m[1] + start, m[2] + start,
                                   curves->colourRows[0] + rowStart + start, curves->colourRows[1] + rowStart + start,
                                   curves->colourRows[2] + rowStart + start, c + start, k + start,
                                   curves->opacity[0], curves->opacity[1], curves->opacity[2], end - start);
        }
    }
}

/** Splits a premultiplied ARGB layer into a colour plane and a keep plane in the RGB layout. */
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

/** Multiplies each of a run of bytes by factor / 256: a mask fades, and truncation takes
    every byte to zero in the end. */
SORVENDAL_WIDE_LOOP
void fadeBytes (juce::uint8* __restrict p, int bytes, int factor)
{
    const auto f = (juce::uint16) factor;
    for (int i = 0; i < bytes; ++i)
        p[i] = (juce::uint8) ((juce::uint16) (p[i] * f) >> 8);
}

/** Marks each byte of a row that differs from the same byte of another. */
SORVENDAL_WIDE_LOOP
void markDifferingBytes (juce::uint8* __restrict differs, const juce::uint8* __restrict a,
                         const juce::uint8* __restrict b, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        differs[i] |= (juce::uint8) (a[i] != b[i]);
}

} // namespace

//==============================================================================
void SpectralMeter::StripSpans::setLayerSize (int width, int height)
{
    layerWidth = width;
    layerHeight = height;
    const auto strips = (size_t) ((width + stripWidth - 1) / stripWidth);
    tops.assign (strips, INT_MAX);
    bottoms.assign (strips, INT_MIN);
}

void SpectralMeter::StripSpans::clear() noexcept
{
    std::fill (tops.begin(), tops.end(), INT_MAX);
    std::fill (bottoms.begin(), bottoms.end(), INT_MIN);
}

void SpectralMeter::StripSpans::addColumn (int x, int firstRow, int endRow) noexcept
{
    const auto strip = (size_t) (x / stripWidth);
    if (x < 0 || strip >= tops.size() || firstRow >= endRow)
        return;

    tops[strip] = juce::jmin (tops[strip], firstRow);
    bottoms[strip] = juce::jmax (bottoms[strip], endRow);
}

void SpectralMeter::StripSpans::add (const StripSpans& other) noexcept
{
    for (size_t i = 0; i < tops.size() && i < other.tops.size(); ++i)
    {
        tops[i] = juce::jmin (tops[i], other.tops[i]);
        bottoms[i] = juce::jmax (bottoms[i], other.bottoms[i]);
    }
}

void SpectralMeter::StripSpans::addColumns (int left, int right) noexcept
{
    left = juce::jmax (0, left);
    right = juce::jmin (layerWidth, right);

    for (int strip = left / stripWidth; strip * stripWidth < right; ++strip)
    {
        tops[(size_t) strip] = 0;
        bottoms[(size_t) strip] = layerHeight;
    }
}

void SpectralMeter::StripSpans::addEverything() noexcept
{
    std::fill (tops.begin(), tops.end(), 0);
    std::fill (bottoms.begin(), bottoms.end(), layerHeight);
}

juce::Rectangle<int> SpectralMeter::StripSpans::getArea (int strip) const noexcept
{
    const auto i = (size_t) strip;
    if (tops[i] >= bottoms[i])
        return {};

    const int left = strip * stripWidth;
    return juce::Rectangle<int>::leftTopRightBottom (left, juce::jmax (0, tops[i]),
                                                     juce::jmin (layerWidth, left + stripWidth),
                                                     juce::jmin (layerHeight, bottoms[i]));
}

//==============================================================================
SpectralMeter::SpectralMeter()
    : monoTypeface (EmbeddedFonts::createMonoBold()),
      overlayImage (juce::ImageFileFormat::loadFrom (SorvendalBinaryData::overlay_png,
                                                     (size_t) SorvendalBinaryData::overlay_pngSize))
{
    for (auto* v : { &binPositions, &pointX, &pointY, &controlInX, &controlInY, &controlOutX, &controlOutY, &painted.power })
        v->reserve (reservedBins);

    for (auto* v : { &curvePoints, &previousCurvePoints })
        v->reserve ((size_t) (reservedBins * maxPiecesPerBin + 1));

    for (auto* v : { &dipPoints, &shownDipPoints })
        v->reserve ((size_t) numDisplayPoints);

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

    for (auto* v : { &curvePoints, &previousCurvePoints })
        v->reserve ((size_t) (numBinsNeeded * maxPiecesPerBin + 1));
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
    // A new size or place on the device starts every layer afresh and composes it all; otherwise
    // the picture is complete already, and the copy is clipped to what the window asked for.
    if (const auto newPlacement = DevicePlacement::of (g, *this);
        newPlacement != placement || newPlacement.deviceArea (getLocalBounds()) != deviceArea || ! frame.isValid())
    {
        placeLayers (newPlacement);
        advance();
        composeChanged();
    }

    placement.drawAligned (g, frame);
}

void SpectralMeter::refresh()
{
    if (! frame.isValid() || placement.deviceArea (getLocalBounds()) != deviceArea)
    {
        repaint();
        return;
    }

    advance();
    composeChanged();
    repaintChanged();
}

void SpectralMeter::advance()
{
    for (auto* spans : { &changed, &changedDip, &changedTrail })
        spans->clear();

    updateUnderLayer();

    if (updateTopPlanes())
    {
        changed.addEverything();
        aboveChanged = true;
    }

    updateDipLayer();

    if (spectrumIsDrawable())
        advanceTrail();

    // A layer that appears or disappears as a whole changes every row.
    const bool trail = spectrumIsDrawable();
    const bool dip = dipLayerValid && dipIsDrawable();

    if (trail != trailComposed || dip != dipComposed)
        changed.addEverything();

    aboveChanged = aboveChanged || dip != dipComposed;
    trailComposed = trail;
    dipComposed = dip;
    updateAbove();
    rememberPaintedState();
    collectChangedAreas();
}

void SpectralMeter::placeLayers (const DevicePlacement& newPlacement)
{
    const auto area = newPlacement.deviceArea (getLocalBounds());
    const int width = area.getWidth(), height = area.getHeight();

    placement = newPlacement;
    deviceArea = area;
    underLayer = juce::Image (juce::Image::RGB, width, height, true);
    trailLayer = juce::Image (juce::Image::RGB, width, height, true);
    haloOuter = juce::Image (juce::Image::RGB, width, height, true);
    haloInner = juce::Image (juce::Image::RGB, width, height, true);
    dipColours = juce::Image (juce::Image::RGB, width, height, true);
    dipKeeps = juce::Image (juce::Image::RGB, width, height, true);
    clearArea (dipKeeps, dipKeeps.getBounds(), 255);
    topColours = juce::Image (juce::Image::RGB, width, height, true);
    topKeeps = juce::Image (juce::Image::RGB, width, height, true);
    aboveColours = juce::Image (juce::Image::RGB, width, height, true);
    aboveKeeps = juce::Image (juce::Image::RGB, width, height, true);
    frame = juce::Image (juce::Image::RGB, width, height, true);

    strokes.setLayerSize (width, height);
    dipRows.setWidth (width);
    dipColumn.assign ((size_t) height + 1, juce::PixelARGB (0, 0, 0, 0));

    for (auto* spans : { &trailSpans, &haloSpans, &changed, &changedDip, &changedTrail })
        spans->setLayerSize (width, height);

    chunksPerRow = (width + chunkPixels - 1) / chunkPixels;
    coveredChunks.assign ((size_t) (chunksPerRow * height), 0);
    // As if the last line and halo were laid long ago.
    trailTick = 0;
    lineLaidAt.assign ((size_t) (chunksPerRow * height), (juce::uint16) (0u - (unsigned) trailLength));
    haloLaidAt.assign ((size_t) (chunksPerRow * height), (juce::uint16) 0xffffu);
    chunkKinds.assign ((size_t) chunksPerRow, 0);
    wholeRows.assign ((size_t) changed.getNumStrips(), {});

    changedAreas.clear();
    changedAreas.reserve ((size_t) (3 * changed.getNumStrips()));
    for (auto& spans : trailStrokeSpans)
        spans.setLayerSize (width, height);

    numShownBands = -1;
    topValid = false;
    dipLayerValid = false;
    trailComposed = dipComposed = false;
    aboveChanged = true;
}

void SpectralMeter::collectChangedAreas()
{
    // In each strip the rows that changed for the bands, the dip and the trail, as separate
    // runs where they do not overlap: the dip's flat line and the trail lie far from each other.
    changedAreas.clear();

    for (int strip = 0; strip < changed.getNumStrips(); ++strip)
    {
        std::array<juce::Rectangle<int>, 3> runs { changed.getArea (strip), changedDip.getArea (strip), changedTrail.getArea (strip) };
        std::sort (runs.begin(), runs.end(), [] (auto a, auto b) { return a.isEmpty() != b.isEmpty() ? b.isEmpty() : a.getY() < b.getY(); });

        juce::Rectangle<int> current;

        for (const auto& run : runs)
        {
            if (run.isEmpty())
                break;

            if (! current.isEmpty() && run.getY() <= current.getBottom())
                current = current.getUnion (run);
            else
            {
                if (! current.isEmpty())
                    addChangedArea (current);
                current = run;
            }
        }

        if (! current.isEmpty())
            addChangedArea (current);
    }
}

void SpectralMeter::addChangedArea (juce::Rectangle<int> area)
{
    // Each area repainted costs the window a pass of its own, so runs of neighbouring strips
    // that lie at much the same height are joined, as long as the join takes in few pixels
    // that did not change: composing and copying those costs less than another pass.
    const auto size = [] (juce::Rectangle<int> r) { return (long) r.getWidth() * (long) r.getHeight(); };

    for (auto& joined : changedAreas)
    {
        const auto both = joined.getUnion (area);

        if (4 * size (both) <= 5 * (size (joined) + size (area)))
        {
            joined = both;
            return;
        }
    }

    changedAreas.push_back (area);
}

void SpectralMeter::composeChanged()
{
    // Where the grid, bands, dip or glass changed every pixel is composed; where only the
    // spectrum's masks did, the pixels they neither cover nor covered keep what they show.
    // The areas are those joined for repainting: long rows keep the loops efficient.
    static_assert (StripSpans::stripWidth == chunksPerStrip * chunkPixels);

    for (int strip = 0; strip < changed.getNumStrips(); ++strip)
    {
        const auto a = changed.getArea (strip), b = changedDip.getArea (strip);
        const auto rows = [] (juce::Rectangle<int> r) { return juce::Range<int> (r.getY(), r.getBottom()); };
        wholeRows[(size_t) strip] = a.isEmpty() ? rows (b) : b.isEmpty() ? rows (a) : rows (a).getUnionWith (rows (b));
    }

    for (const auto& area : changedAreas)
        composeArea (area);
}

void SpectralMeter::composeArea (juce::Rectangle<int> area)
{
    // An area may reach over several strips; the masks are empty outside their curves, and
    // those runs skip them.
    if (! trailComposed)
    {
        composeFrame (frame, underLayer, aboveColours, aboveKeeps, nullptr, {}, area);
        return;
    }

    // The newest spectrum's halo, under the trail whose top stroke it surrounds.
    const auto colour = spectrumColour (trackingKey);
    const juce::Colour colours[3] = { shade (colour, 0.4f, 0.3f), shade (colour, 0.7f, 0.6f), colour };
    CurveMasks curves;
    curves.masks = { &haloOuter, &haloInner, &trailLayer };

    for (size_t k = 0; k < 3; ++k)
    {
        // Unpremultiplied: the opacity is applied with the coverage.
        const juce::uint8 bgr[3] = { colours[k].getBlue(), colours[k].getGreen(), colours[k].getRed() };
        auto& row = curveColourRows[k];

        if (row.size() != (size_t) (3 * frame.getWidth()) || row[0] != bgr[0] || row[1] != bgr[1] || row[2] != bgr[2])
        {
            row.resize ((size_t) (3 * frame.getWidth()));
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = bgr[i % 3];
        }

        curves.colourRows[k] = row.data();
        curves.opacity[k] = (juce::uint16) (colours[k].getAlpha() + 1);
    }

    ChunkCoverage coverage;
    coverage.covered = coveredChunks.data();
    coverage.chunksPerRow = chunksPerRow;
    coverage.lineAt = lineLaidAt.data();
    coverage.haloAt = haloLaidAt.data();
    coverage.tick = trailTick;
    coverage.runKinds = chunkKinds.data();
    coverage.wholeRows = wholeRows.data();
    composeFrame (frame, underLayer, aboveColours, aboveKeeps, &curves, coverage, area);
}

void SpectralMeter::updateAbove()
{
    // The dip and the glass above the spectrum are kept as one pair of planes, made again
    // where either changed: everywhere when the glass did or the dip came or went.
    const auto combine = [this] (juce::Rectangle<int> area)
    {
        if (dipComposed)
            combinePlanes (dipColours, dipKeeps, topColours, topKeeps, aboveColours, aboveKeeps, area);
        else
        {
            copyArea (aboveColours, topColours, area);
            copyArea (aboveKeeps, topKeeps, area);
        }
    };

    if (aboveChanged)
        combine (aboveColours.getBounds());
    else
        for (int strip = 0; strip < changedDip.getNumStrips(); ++strip)
            combine (changedDip.getArea (strip));

    aboveChanged = false;
}

void SpectralMeter::repaintChanged()
{
    // Device pixels back to the component's units, rounded outwards: the picture is complete
    // everywhere, so a repaint that reaches a little further only copies a few pixels more.
    const float scale = juce::jmax (placement.scale, 1.0e-6f);

    for (const auto& area : changedAreas)
    {
        const auto left = (int) std::floor (((float) area.getX() - placement.fraction.x) / scale);
        const auto top = (int) std::floor (((float) area.getY() - placement.fraction.y) / scale);
        const auto right = (int) std::ceil (((float) area.getRight() - placement.fraction.x) / scale);
        const auto bottom = (int) std::ceil (((float) area.getBottom() - placement.fraction.y) / scale);
        repaint (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom));
    }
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

    // The tracked note wavers by hundredths of a hertz from one poll to the next, which moves
    // a band by a twentieth of a pixel: while it moves, a band stays where it is shown until
    // it has moved by a quarter of a device pixel, far less than its soft edges can show.
    // Once the note holds still the bands take their exact places.
    const bool moving = n != numPolledBands || ! std::equal (bands.begin(), bands.begin() + n, polledBands.begin());
    polledBands = bands;
    numPolledBands = n;

    if (moving && n == numShownBands)
    {
        const float stillWithin = 0.25f / juce::jmax ((float) getWidth() * placement.scale, 1.0f);

        for (int i = 0; i < n; ++i)
            if (std::abs (bands[(size_t) i].xLog - shownBands[(size_t) i].xLog) < stillWithin)
                bands[(size_t) i].xLog = shownBands[(size_t) i].xLog;
    }

    if (n == numShownBands && std::equal (bands.begin(), bands.begin() + n, shownBands.begin()))
        return;

    shownBands = bands;
    const bool firstDrawing = numShownBands < 0;
    numShownBands = n;

    // Between the ends of the grid lines and bands every row is the same: the rows near the
    // top and bottom edges are drawn, one middle row too, and the rest are copies of it.
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const int width = underLayer.getWidth();
    const int height = underLayer.getHeight();
    // The grid lines run from 4 units below the top to 1 above the bottom, the bands from 2 to
    // 2: a row more than those reach, for the edges' rounding, and every row beyond is alike.
    const int topRows = juce::jmin (height, (int) std::ceil (4.0f * placement.scale + placement.fraction.y) + 2);
    const int bottomRows = juce::jmin (height - topRows,
                                       height - (int) std::floor ((h - 2.0f) * placement.scale + placement.fraction.y) + 2);
    const int middleRow = height - topRows - bottomRows > 0 ? topRows : -1;

    juce::Image::BitmapData data (underLayer, juce::Image::BitmapData::readWrite);
    const auto rowBytes = (size_t) (width * data.pixelStride);

    // A band that moves by a fraction of a pixel, or whose colour moves by an alpha step, leaves
    // most of its columns as they were: the rows drawn are kept from before, and only the
    // columns whose pixels differ afterwards count as changed.
    const auto forEachDrawnRow = [&] (auto&& visit)
    {
        int i = 0;
        for (int y = 0; y < height; ++y)
            if (y < topRows || y >= height - bottomRows || y == middleRow)
                visit (y, i++);
    };

    underRowsBefore.resize (rowBytes * (size_t) (topRows + bottomRows + 1));
    forEachDrawnRow ([&] (int y, int i) { std::memcpy (underRowsBefore.data() + (size_t) i * rowBytes, data.getLinePointer (y), rowBytes); });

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

    drawRows (0, topRows);
    drawRows (height - bottomRows, bottomRows);

    if (middleRow >= 0)
        drawRows (middleRow, 1);

    // The rows between are copies of the middle one, so only the columns that differ in the
    // rows drawn are copied into them.
    const auto copyMiddle = [&] (int left, int right)
    {
        if (middleRow < 0)
            return;

        const auto offset = (size_t) (left * data.pixelStride), bytes = (size_t) ((right - left) * data.pixelStride);
        for (int y = topRows + 1; y < height - bottomRows; ++y)
            std::memcpy (data.getLinePointer (y) + offset, data.getLinePointer (middleRow) + offset, bytes);
    };

    if (firstDrawing)
    {
        copyMiddle (0, width);
        changed.addEverything();
        return;
    }

    // Byte by byte over every row drawn first, in a loop the compiler widens; then per column.
    columnDiffers.assign (rowBytes, 0);
    forEachDrawnRow ([&] (int y, int i)
    {
        markDifferingBytes (columnDiffers.data(), underRowsBefore.data() + (size_t) i * rowBytes,
                            data.getLinePointer (y), (int) rowBytes);
    });

    for (int x = 0; x < width; ++x)
        columnDiffers[(size_t) x] = columnDiffers[(size_t) (3 * x)] | columnDiffers[(size_t) (3 * x + 1)]
                                    | columnDiffers[(size_t) (3 * x + 2)];

    for (int x = 0; x < width;)
    {
        if (columnDiffers[(size_t) x] == 0)
        {
            ++x;
            continue;
        }

        const int left = x;
        while (x < width && columnDiffers[(size_t) x] != 0)
            ++x;
        copyMiddle (left, x);
        changed.addColumns (left, x);
    }
}

bool SpectralMeter::updateTopPlanes()
{
    if (topValid && topBypassed == bypassed && topKeyMissing == keyMissing)
        return false;

    // The veil and the note lie under the glass; as one premultiplied layer they are
    // composited in a single pass.
    juce::Image layer (juce::Image::ARGB, deviceArea.getWidth(), deviceArea.getHeight(), true);
    {
        juce::Graphics g (layer);
        g.addTransform (placement.toDevice());

        if (bypassed)
            paintBypassVeil (g, getWidth(), getHeight());
        if (keyMissing)
            paintKeyMissingNote (g, getWidth());

        paintGlassAndFrame (g, getWidth(), getHeight());
    }
    splitIntoPlanes (layer, topColours, topKeeps);

    topValid = true;
    topBypassed = bypassed;
    topKeyMissing = keyMissing;
    return true;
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

    const auto toDevice = placement.toDevice();
    dipPoints.resize ((size_t) numDisplayPoints);

    for (size_t i = 0; i < (size_t) numDisplayPoints; ++i)
    {
        juce::Point<float> p (displayLogPositions[i] * (w - 8.0f) + 3.0f, dipY ((float) dipCurveCopy[i], h));
        dipPoints[i] = p.transformedBy (toDevice);
    }

    // The curve stands still whenever the tracked note and the depth do: its layer is kept.
    if (dipLayerValid && dipPoints == shownDipPoints)
        return;

    // Only the columns within reach of the points that moved can change: the segments on either
    // side of a moved point, and the joints at their far ends, lie within a radius of its
    // neighbours. The flat top stays as it was when the depth or the note moves.
    const float radii[] = { 4.5f * placement.scale, 3.0f * placement.scale, 1.5f * placement.scale };
    int fromColumn = 0, toColumn = dipColours.getWidth();

    if (dipLayerValid && shownDipPoints.size() == dipPoints.size())
    {
        const auto moved = [this] (size_t i) { return dipPoints[i] != shownDipPoints[i]; };
        size_t first = 0, last = dipPoints.size() - 1;
        while (! moved (first))
            ++first;
        while (! moved (last))
            --last;

        first = first > 0 ? first - 1 : 0;
        last = juce::jmin (last + 1, dipPoints.size() - 1);
        const float left = juce::jmin (dipPoints[first].x, shownDipPoints[first].x) - radii[0];
        const float right = juce::jmax (dipPoints[last].x, shownDipPoints[last].x) + radii[0];
        fromColumn = juce::jmax (0, (int) std::floor (left) - 1);
        toColumn = juce::jmin (toColumn, (int) std::ceil (right) + 2);
    }

    shownDipPoints = dipPoints;

    // A dark border, a translucent yellow glow and the yellow line, each over the one before.
    const juce::PixelARGB colours[] = { juce::Colour (0xcc000000).getPixelARGB(),
                                        juce::Colour (0x99ffe600).getPixelARGB(),
                                        juce::Colour (0xffffe600).getPixelARGB() };
    // Only the points within reach of those columns are traced. A stroke reaches no further
    // than its widest radius from the points, so there the outline is the whole curve's, and
    // the round ends of the piece traced lie out of reach.
    const float reach = radii[0] + 2.0f;
    size_t traceFirst = 0, traceEnd = dipPoints.size();
    while (traceFirst + 2 < traceEnd && dipPoints[traceFirst + 1].x <= (float) fromColumn - reach)
        ++traceFirst;
    while (traceEnd > traceFirst + 2 && dipPoints[traceEnd - 2].x >= (float) toColumn + reach)
        --traceEnd;

    strokes.trace (dipPoints.data() + traceFirst, (int) (traceEnd - traceFirst), radii, 3);

    // Most columns a moving dip redraws come out as they were: only those whose pixels really
    // differ count as changed.
    juce::Image::BitmapData colourData (dipColours, juce::Image::BitmapData::readWrite);
    juce::Image::BitmapData keepData (dipKeeps, juce::Image::BitmapData::readWrite);

    const auto replaceColumn = [&] (int x, int firstRow, int endRow, const juce::PixelARGB* pixels)
    {
        const auto before = dipRows.get (x);
        const auto both = before.isEmpty() ? juce::Range<int> (firstRow, endRow)
                                           : firstRow >= endRow ? before : before.getUnionWith ({ firstRow, endRow });
        const int top = both.getStart(), bottom = both.getEnd();
        bool differs = false;

        for (int y = top; y < bottom; ++y)
        {
            auto* c = colourData.getPixelPointer (x, y);
            auto* k = keepData.getPixelPointer (x, y);
            const auto now = y >= firstRow && y < endRow ? pixels[y - firstRow] : juce::PixelARGB (0, 0, 0, 0);
            const juce::uint8 colour[3] = { now.getBlue(), now.getGreen(), now.getRed() };
            const auto keep = (juce::uint8) (255 - now.getAlpha());

            if (std::memcmp (c, colour, 3) != 0 || k[0] != keep)
            {
                std::memcpy (c, colour, 3);
                k[0] = k[1] = k[2] = keep;
                differs = true;
            }
        }

        if (differs)
            changedDip.addColumn (x, top, bottom);

        dipRows.set (x, { firstRow, juce::jmax (firstRow, endRow) });
    };

    // Columns of the range the curve has left are cleared.
    int nextColumn = fromColumn;
    const auto clearUpTo = [&] (int x)
    {
        for (; nextColumn < x; ++nextColumn)
            if (! dipRows.get (nextColumn).isEmpty())
                replaceColumn (nextColumn, 0, 0, nullptr);
    };

    strokes.forEachColumn ([&] (int x, int firstRow, int endRow, const juce::uint8* const* coverage)
    {
        clearUpTo (x);

        for (int y = firstRow; y < endRow; ++y)
        {
            juce::PixelARGB pixel (0, 0, 0, 0);

            for (size_t k = 0; k < 3; ++k)
                if (const auto c = coverage[k][y - firstRow]; c != 0)
                    pixel.blend (colours[k], (juce::uint32) c);

            dipColumn[(size_t) (y - firstRow)] = pixel;
        }

        replaceColumn (x, firstRow, endRow, dipColumn.data());
        nextColumn = x + 1;
    }, fromColumn, toColumn);

    clearUpTo (toColumn);
    dipLayerValid = true;
}

void SpectralMeter::buildNewestCurve()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    curvePoints.clear();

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

    // Each cubic is cut into as many straight pieces as keep it within a tenth of a device
    // pixel of the true curve; the control points' x rise steadily, so x never runs back.
    const auto toDevice = placement.toDevice();
    const auto at = [&] (float x, float y) { return juce::Point<float> (x, y).transformedBy (toDevice); };
    curvePoints.push_back (at (pointX[2], pointY[2]));

    for (int k = 2; k <= lowBinLimit; ++k)
    {
        const auto i = (size_t) k;
        const auto p0 = at (pointX[i], pointY[i]);
        const auto c1 = at (controlOutX[i], controlOutY[i]);
        const auto c2 = at (controlInX[i + 1], controlInY[i + 1]);
        const auto p3 = at (pointX[i + 1], pointY[i + 1]);

        const auto bend = juce::jmax ((p0 - c1 * 2.0f + c2).getDistanceFromOrigin(), (c1 - c2 * 2.0f + p3).getDistanceFromOrigin());
        const int pieces = juce::jlimit (1, maxPiecesPerBin, (int) std::ceil (std::sqrt (7.5f * bend)));

        for (int s = 1; s <= pieces; ++s)
        {
            const float t = (float) s / (float) pieces;
            const float u = 1.0f - t;
            curvePoints.push_back (p0 * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + p3 * (t * t * t));
        }
    }
}

void SpectralMeter::fadeTrail()
{
    // Within the rows the trail spans, only chunks that a line reached in the last trailLength
    // ticks can hold anything but zeros, which fading would leave as they are.
    juce::Image::BitmapData data (trailLayer, juce::Image::BitmapData::readWrite);
    const auto stride = (size_t) chunksPerRow;

    for (int strip = 0; strip < trailSpans.getNumStrips(); ++strip)
    {
        const auto area = trailSpans.getArea (strip);
        const int firstChunk = area.getX() / chunkPixels;
        const int endChunk = (area.getRight() + chunkPixels - 1) / chunkPixels;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto* laid = lineLaidAt.data() + (size_t) y * stride;

            for (int chunk = firstChunk; chunk < endChunk;)
            {
                if ((juce::uint16) (trailTick - laid[chunk]) >= (juce::uint16) trailLength)
                {
                    ++chunk;
                    continue;
                }

                const int left = chunk * chunkPixels;
                while (chunk < endChunk && (juce::uint16) (trailTick - laid[chunk]) < (juce::uint16) trailLength)
                    ++chunk;
                const int right = juce::jmin (area.getRight(), chunk * chunkPixels);
                fadeBytes (data.getPixelPointer (left, y), (right - left) * data.pixelStride, trailFadePer256);
            }
        }
    }
}

void SpectralMeter::advanceTrail()
{
    // The spectrum is taken once, so the curve and the record of what was drawn agree
    // even while the audio thread rewrites it.
    painted.power.resize ((size_t) lowBinLimit + 3);
    for (size_t j = 0; j < painted.power.size(); ++j)
        painted.power[j] = SharedFloats::load (powerSpectrum[j]);

    buildNewestCurve();
    unchangedTrailPaints = curvePoints == previousCurvePoints ? unchangedTrailPaints + 1 : 0;
    previousCurvePoints = curvePoints;

    // Every older spectrum fades by one step, only where any of them still lies.
    trailSpans.clear();
    for (const auto& spans : trailStrokeSpans)
        trailSpans.add (spans);

    fadeTrail();

    changedTrail.add (trailSpans);

    // The last spectrum's halo goes; the newest one's is drawn below.
    for (int strip = 0; strip < haloSpans.getNumStrips(); ++strip)
    {
        clearArea (haloOuter, haloSpans.getArea (strip));
        clearArea (haloInner, haloSpans.getArea (strip));
    }

    changedTrail.add (haloSpans);
    haloSpans.clear();

    ++trailTick;

    // The slot taken over held a stroke faded trailLength times: it is transparent by now.
    newestTrailSlot = (newestTrailSlot + 1) % trailLength;
    auto& newest = trailStrokeSpans[(size_t) newestTrailSlot];
    newest.clear();

    // Outer halo, inner halo and line in one pass; the line goes into the trail's mask, whose
    // colour is applied as it is composed.
    const float radii[] = { 3.5f * placement.scale, 2.5f * placement.scale, 1.5f * placement.scale };
    strokes.trace (curvePoints.data(), (int) curvePoints.size(), radii, 3);

    juce::Image::BitmapData outer (haloOuter, juce::Image::BitmapData::readWrite);
    juce::Image::BitmapData inner (haloInner, juce::Image::BitmapData::readWrite);
    juce::Image::BitmapData trail (trailLayer, juce::Image::BitmapData::readWrite);

    // The ticks are marked per chunk once its columns are all laid, for the rows any of them reached.
    const auto stride = (size_t) chunksPerRow;
    int markedChunk = -1;
    juce::Range<int> haloRows, lineRows;

    const auto markChunk = [&]
    {
        if (markedChunk < 0)
            return;

        for (int y = haloRows.getStart(); y < haloRows.getEnd(); ++y)
            haloLaidAt[(size_t) y * stride + (size_t) markedChunk] = trailTick;
        for (int y = lineRows.getStart(); y < lineRows.getEnd(); ++y)
            lineLaidAt[(size_t) y * stride + (size_t) markedChunk] = trailTick;
    };

    const auto lineStride = (size_t) trail.lineStride;
    jassert (outer.lineStride == trail.lineStride && inner.lineStride == trail.lineStride);

    strokes.forEachColumn ([&] (int x, int firstRow, int endRow, const juce::uint8* const* coverage)
    {
        int lineTop = endRow, lineBottom = firstRow;

        // Each coverage goes into all three bytes of its pixel, as the masks are composed.
        const auto setPixel = [] (juce::uint8* p, juce::uint8 value) { p[0] = p[1] = p[2] = value; };
        auto* o = outer.getPixelPointer (x, firstRow);
        auto* n = inner.getPixelPointer (x, firstRow);
        auto* m = trail.getPixelPointer (x, firstRow);

        for (int i = 0; i < endRow - firstRow; ++i, o += lineStride, n += lineStride, m += lineStride)
        {
            setPixel (o, coverage[0][i]);
            setPixel (n, coverage[1][i]);

            if (const int line = coverage[2][i]; line != 0)
            {
                // The framework's arithmetic for coverage laid over coverage.
                setPixel (m, (juce::uint8) juce::jmin (255, line + ((*m * (256 - line)) >> 8)));
                lineTop = juce::jmin (lineTop, firstRow + i);
                lineBottom = firstRow + i + 1;
            }
        }

        if (const int chunk = x / chunkPixels; chunk != markedChunk)
        {
            markChunk();
            markedChunk = chunk;
            haloRows = lineRows = {};
        }

        haloRows = haloRows.isEmpty() ? juce::Range<int> (firstRow, endRow) : haloRows.getUnionWith ({ firstRow, endRow });
        if (lineTop < lineBottom)
            lineRows = lineRows.isEmpty() ? juce::Range<int> (lineTop, lineBottom) : lineRows.getUnionWith ({ lineTop, lineBottom });

        haloSpans.addColumn (x, firstRow, endRow);
        newest.addColumn (x, lineTop, lineBottom);
    });

    markChunk();

    changedTrail.add (haloSpans);

    // Where the trail now lies, the newest stroke included, for composing it.
    trailSpans.clear();
    for (const auto& spans : trailStrokeSpans)
        trailSpans.add (spans);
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

    // Nested rectangles, each narrower than the last, pile up into a glow brightest in the middle.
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
