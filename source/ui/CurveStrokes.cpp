/*
 * Rasterises up to maxStrokes strokes of different radii along one left-to-right polyline.
 * setLayerSize sizes, per stroke, a top and a bottom array holding samplesPerColumn samples per
 * pixel column, plus one column's row buffer. trace first clears only what the previous trace
 * wrote, then stores each stroke's outline as a per-sample smallest top and largest bottom, built
 * from offset segments, bevels and round end caps. rasteriseColumn turns one column's samples into
 * 0-255 coverage per row and stroke, in buffers reused for every column. The order is
 * setLayerSize, then trace, then forEachColumn; each coverage pointer holds only until the next
 * column is rasterised.
 */
#include "ui/CurveStrokes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Finite marks for "no outline here", so that the arithmetic stays finite under any flags.
constexpr float noTop = 1.0e30f;
// Below noTop, so an untouched sample has top > bottom, which every reader treats as empty.
constexpr float noBottom = -1.0e30f;
constexpr float samples = (float) CurveStrokes::samplesPerColumn;
} // namespace

void CurveStrokes::setLayerSize (int widthInPixels, int heightInPixels)
{
    // Negative sizes become zero; a zero width makes trace return at once.
    width = juce::jmax (0, widthInPixels);
    height = juce::jmax (0, heightInPixels);
    const auto numSamples = (size_t) (width * samplesPerColumn);

    for (int k = 0; k < maxStrokes; ++k)
    {
        tops[(size_t) k].assign (numSamples, noTop);
        bottoms[(size_t) k].assign (numSamples, noBottom);
        columnRows[(size_t) k].assign ((size_t) height + 1, 0);
    }

    // Nothing is traced after a resize, so forEachColumn visits no column until the next trace.
    numStrokes = 0;
    firstSample = endSample = 0;
    firstColumn = endColumn = 0;
}

void CurveStrokes::resetTouchedSamples()
{
    // Only the range [firstSample, endSample) of the strokes the last trace wrote is restored, so
    // clearing costs as much as that curve covered.
    for (int k = 0; k < numStrokes; ++k)
    {
        std::fill (tops[(size_t) k].begin() + firstSample, tops[(size_t) k].begin() + endSample, noTop);
        std::fill (bottoms[(size_t) k].begin() + firstSample, bottoms[(size_t) k].begin() + endSample, noBottom);
    }

    firstSample = endSample = 0;
    firstColumn = endColumn = 0;
}

void CurveStrokes::trace (const juce::Point<float>* points, int numPoints, const float* radii, int numRadii)
{
    // This must come before numStrokes is replaced, or strokes the last trace wrote beyond the new
    // count would keep their outlines.
    resetTouchedSamples();
    // Radii beyond maxStrokes are ignored.
    numStrokes = juce::jlimit (0, maxStrokes, numRadii);

    // Returning here leaves the sample and column ranges empty, so no column is visited.
    if (numPoints < 2 || numStrokes == 0 || width == 0)
        return;

    // A curve with a damaged point is left out rather than drawn wrong.
    for (int i = 0; i < numPoints; ++i)
        if (! (std::isfinite (points[i].x) && std::isfinite (points[i].y)))
            return;

    // The widest radius sets one sample range for every stroke.
    float widest = 0.0f;
    for (int k = 0; k < numStrokes; ++k)
        widest = juce::jmax (widest, radii[k]);

    // The outlines reach the radius beyond the ends; a sample more either side covers rounding.
    const int totalSamples = width * samplesPerColumn;
    const float left = juce::jlimit (-1.0f, (float) width + 1.0f, points[0].x - widest);
    const float right = juce::jlimit (-1.0f, (float) width + 1.0f, points[numPoints - 1].x + widest);
    // Example: width 100 gives 400 samples; a first point at x 10 with widest 3 gives left 7 and
    // floor (28) - 1 = 27; a last point at x 50 gives right 53 and ceil (212) + 2 = 214, so
    // columns 6 to 54 are visited.
    firstSample = juce::jlimit (0, totalSamples, (int) std::floor (left * samples) - 1);
    endSample = juce::jlimit (firstSample, totalSamples, (int) std::ceil (right * samples) + 2);
    firstColumn = firstSample / samplesPerColumn;
    // Rounded up so that a partly written column is still visited.
    endColumn = (endSample + samplesPerColumn - 1) / samplesPerColumn;

    // Each stroke's last outline ends, the start points of the bevels at the next joint.
    std::array<juce::Point<float>, maxStrokes> lastTop {}, lastBottom {};
    bool joined = false;

    for (int i = 0; i + 1 < numPoints; ++i)
    {
        const auto p0 = points[i];
        const auto p1 = points[i + 1];
        const auto d = p1 - p0;
        const float length = std::sqrt (d.x * d.x + d.y * d.y);

        // A zero-length or non-finite segment is skipped; the previous ends stay, so the next
        // bevel starts where the last drawn segment ended.
        if (! (length > 1.0e-6f))
            continue;

        // The normal that points down the layer while the curve runs to the right.
        const juce::Point<float> unitNormal (-d.y / length, d.x / length);

        for (int k = 0; k < numStrokes; ++k)
        {
            const auto offset = unitNormal * radii[k];
            const auto topStart = p0 - offset, topEnd = p1 - offset;
            const auto bottomStart = p0 + offset, bottomEnd = p1 + offset;

            // The bevel across the joint, then the side of this segment.
            if (joined)
            {
                // A straight bevel from the previous segment's end closes the gap on the outer
                // side of the joint.
                scanTop (k, lastTop[(size_t) k], topStart);
                scanBottom (k, lastBottom[(size_t) k], bottomStart);
            }

            scanTop (k, topStart, topEnd);
            scanBottom (k, bottomStart, bottomEnd);
            lastTop[(size_t) k] = topEnd;
            lastBottom[(size_t) k] = bottomEnd;
        }

        joined = true;
    }

    for (int k = 0; k < numStrokes; ++k)
    {
        // Caps at both ends reach the radius beyond the first and last points.
        addRoundEnd (k, points[0], radii[k]);
        addRoundEnd (k, points[numPoints - 1], radii[k]);
    }
}

void CurveStrokes::scanTop (int stroke, juce::Point<float> a, juce::Point<float> b)
{
    // y grows downward, so the top keeps the smallest y and the bottom the largest.
    scanEdge (tops[(size_t) stroke].data(), a, b, [] (float p, float q) { return juce::jmin (p, q); });
}

void CurveStrokes::scanBottom (int stroke, juce::Point<float> a, juce::Point<float> b)
{
    scanEdge (bottoms[(size_t) stroke].data(), a, b, [] (float p, float q) { return juce::jmax (p, q); });
}

template <typename Keep>
void CurveStrokes::scanEdge (float* edge, juce::Point<float> a, juce::Point<float> b, Keep keep) const
{
    // Bevels and steep segments can run leftward; swapping lets the loop run left to right.
    if (a.x > b.x)
        std::swap (a, b);

    // Sample j's centre lies at (j + 0.5) / samples pixels; first is the first centre at or after
    // a.x. Example: a.x 2.3 gives 9.2 - 0.5 = 8.7, so sample 9, centred at 2.375. The -1 floor
    // keeps far-left points in int range.
    const int first = juce::jmax (firstSample, (int) std::ceil (juce::jmax (a.x * samples - 0.5f, -1.0f)));
    const int last = juce::jmin (endSample - 1, (int) std::floor (juce::jmin (b.x * samples - 0.5f, (float) endSample)));
    const float dx = b.x - a.x;
    // A near-vertical segment has no usable slope; every sample it spans takes the preferred of
    // its two ends.
    const float slope = dx > 1.0e-4f ? (b.y - a.y) / dx : 0.0f;
    const float flat = keep (a.y, b.y);

    for (int j = first; j <= last; ++j)
    {
        const float y = dx > 1.0e-4f ? a.y + (((float) j + 0.5f) / samples - a.x) * slope : flat;
        edge[j] = keep (edge[j], y);
    }
}

void CurveStrokes::addRoundEnd (int stroke, juce::Point<float> centre, float radius)
{
    // The same sample-centre rule as scanEdge, over the circle's width.
    const int first = juce::jmax (firstSample, (int) std::ceil (juce::jmax ((centre.x - radius) * samples - 0.5f, -1.0f)));
    const int last = juce::jmin (endSample - 1, (int) std::floor (juce::jmin ((centre.x + radius) * samples - 0.5f, (float) endSample)));
    auto* top = tops[(size_t) stroke].data();
    auto* bottom = bottoms[(size_t) stroke].data();

    for (int j = first; j <= last; ++j)
    {
        const float dx = ((float) j + 0.5f) / samples - centre.x;
        // Half the circle's chord at this sample; zero at the rim.
        const float half = std::sqrt (juce::jmax (0.0f, radius * radius - dx * dx));
        top[j] = juce::jmin (top[j], centre.y - half);
        bottom[j] = juce::jmax (bottom[j], centre.y + half);
    }
}

bool CurveStrokes::rasteriseColumn (int x, int& firstRow, int& endRow) const
{
    const auto base = (size_t) (x * samplesPerColumn);
    float highest = noTop, lowest = noBottom;

    // The union of every stroke's spans fixes the rows reported for this column.
    for (int k = 0; k < numStrokes; ++k)
        for (size_t s = 0; s < (size_t) samplesPerColumn; ++s)
            if (tops[(size_t) k][base + s] <= bottoms[(size_t) k][base + s])
            {
                highest = juce::jmin (highest, tops[(size_t) k][base + s]);
                lowest = juce::jmax (lowest, bottoms[(size_t) k][base + s]);
            }

    if (highest > lowest)
        return false;

    // Clamped to the layer, then widened to whole rows.
    firstRow = (int) std::floor (juce::jlimit (0.0f, (float) height, highest));
    endRow = (int) std::ceil (juce::jlimit (0.0f, (float) height, lowest));

    if (firstRow >= endRow)
        return false;

    for (int k = 0; k < numStrokes; ++k)
    {
        const float* top = tops[(size_t) k].data() + base;
        const float* bottom = bottoms[(size_t) k].data() + base;
        float lowestTop = noBottom, highestTop = noTop, highestBottom = noTop, lowestBottom = noBottom;
        bool everySample = true;

        for (int s = 0; s < samplesPerColumn; ++s)
        {
            if (top[s] > bottom[s])
            {
                everySample = false;
                continue;
            }

            highestTop = juce::jmin (highestTop, top[s]);
            lowestTop = juce::jmax (lowestTop, top[s]);
            highestBottom = juce::jmin (highestBottom, bottom[s]);
            lowestBottom = juce::jmax (lowestBottom, bottom[s]);
        }

        auto* out = columnRows[(size_t) k].data();
        const int rows = endRow - firstRow;

        // This stroke reaches none of the rows, so its coverage is all zero.
        if (highestTop > lowestBottom)
        {
            std::memset (out, 0, (size_t) rows);
            columnCoverage[(size_t) k] = out;
            continue;
        }

        // Rows wholly outside the outline are empty and rows inside it under every sample are
        // full; only the rows its top and bottom edges cross are summed sample by sample.
        const int edgeTop = juce::jlimit (firstRow, endRow, (int) std::floor (highestTop));
        // edgeTop to edgeBottom are the rows any sample of this stroke touches; fullTop and
        // fullBottom bound the rows lying below every top and above every bottom.
        const int edgeBottom = juce::jlimit (firstRow, endRow, (int) std::ceil (lowestBottom));
        int fullTop = juce::jlimit (edgeTop, edgeBottom, (int) std::ceil (lowestTop));
        int fullBottom = juce::jlimit (fullTop, edgeBottom, (int) std::floor (highestBottom));

        // With an empty sample no row is covered under all of them, so every touched row is
        // summed.
        if (! everySample)
            fullTop = fullBottom = edgeBottom;

        std::memset (out, 0, (size_t) (edgeTop - firstRow));
        std::memset (out + (edgeBottom - firstRow), 0, (size_t) (endRow - edgeBottom));
        std::memset (out + (fullTop - firstRow), 255, (size_t) (fullBottom - fullTop));

        const auto sumRows = [&] (int from, int to)
        {
            for (int y = from; y < to; ++y)
            {
                const float rowTop = (float) y, rowBottom = (float) (y + 1);
                float covered = 0.0f;

                for (int s = 0; s < samplesPerColumn; ++s)
                    covered += juce::jmax (0.0f, juce::jmin (bottom[s], rowBottom) - juce::jmax (top[s], rowTop));

                // Each sample adds its overlap with the row, up to 1. Example: four samples each
                // covering half the row add to 2, and 2 * 63.75 + 0.5 gives 128.
                out[y - firstRow] = (juce::uint8) juce::jmin (255, (int) (covered * (255.0f / samples) + 0.5f));
            }
        };

        // The rows the top edges cross, then those the bottom edges cross; the rows between are
        // already 255.
        sumRows (edgeTop, fullTop);
        sumRows (fullBottom, edgeBottom);

        // It points into a buffer that the next column overwrites.
        columnCoverage[(size_t) k] = out;
    }

    return true;
}
