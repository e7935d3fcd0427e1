#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <limits>
#include <vector>

/** Up to three strokes of different widths along one curve that runs left to right (no x
    is passed twice, as with a spectrum or a filter response), rasterised column by column.

    At a few points across each pixel column it keeps where each stroke's outline starts and
    ends vertically. The outline is the framework's: the polyline offset by the stroke's
    radius on either side, bevelled at the joints, with round ends. A pixel's coverage is the
    overlap of those spans with its row, averaged across the column. One walk along the
    curve serves every width and nothing is sorted, so a stroke costs a few operations per
    pixel it touches instead of an edge table per stroke.
*/
class CurveStrokes
{
public:
    static constexpr int maxStrokes = 3;
    static constexpr int samplesPerColumn = 4;

    /** Room for curves on a layer of this size in pixels. Allocates; call it when the layer changes. */
    void setLayerSize (int widthInPixels, int heightInPixels);

    /** Outlines the strokes of the given radii (in pixels) along a polyline whose x never
        decreases. Nothing is drawn for fewer than two points. */
    void trace (const juce::Point<float>* points, int numPoints, const float* radii, int numRadii);

    /** Calls visit (x, firstRow, endRow, coverage) for every column a stroke reaches, left to
        right: coverage[k][y - firstRow] is stroke k's coverage (0-255) of row y, for rows in
        [firstRow, endRow), clipped to the layer. Columns outside [fromColumn, toColumn) are
        left out, so a caller that knows where a curve changed rasterises only there. */
    template <typename Visitor>
    void forEachColumn (Visitor&& visit, int fromColumn = 0, int toColumn = std::numeric_limits<int>::max()) const
    {
        for (int x = juce::jmax (firstColumn, fromColumn); x < juce::jmin (endColumn, toColumn); ++x)
        {
            int first = 0, end = 0;
            if (rasteriseColumn (x, first, end))
                visit (x, first, end, columnCoverage.data());
        }
    }

    int getNumStrokes() const noexcept { return numStrokes; }

private:
    void resetTouchedSamples();
    void scanTop (int stroke, juce::Point<float> a, juce::Point<float> b);
    void scanBottom (int stroke, juce::Point<float> a, juce::Point<float> b);

    /** Keeps, for each sample between a and b, the outline `keep` prefers (the higher top,
        the lower bottom) of what the edge holds and the segment's height there. */
    template <typename Keep>
    void scanEdge (float* edge, juce::Point<float> a, juce::Point<float> b, Keep keep) const;

    void addRoundEnd (int stroke, juce::Point<float> centre, float radius);
    bool rasteriseColumn (int x, int& firstRow, int& endRow) const;

    int width = 0, height = 0;
    int numStrokes = 0;
    int firstSample = 0, endSample = 0;   // samples written by the last trace
    int firstColumn = 0, endColumn = 0;

    // Per stroke, per sample across the layer: the outline's top and bottom there.
    std::array<std::vector<float>, maxStrokes> tops, bottoms;

    // One column's coverage per stroke, handed to the visitor.
    mutable std::array<std::vector<juce::uint8>, maxStrokes> columnRows;
    mutable std::array<const juce::uint8*, maxStrokes> columnCoverage {};
};
