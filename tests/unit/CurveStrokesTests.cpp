// The display's column rasteriser against the framework's own stroker: the same curves
// stroked both ways must cover the same pixels to within a few levels.

#include <gtest/gtest.h>

#include "ui/CurveStrokes.h"

#include <cmath>
#include <vector>

namespace
{
// Both renderings use this layer size, so pixel indexes line up between them.
constexpr int layerW = 160, layerH = 100;

/** Coverage of one stroke drawn by the framework, bevelled joints and round ends as the display draws. */
juce::Image frameworkStroke (const std::vector<juce::Point<float>>& points, float radius)
{
    juce::Path path;
    path.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);

    // A single-channel image cleared to zero, whose alpha is the coverage compared below.
    juce::Image image (juce::Image::SingleChannel, layerW, layerH, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    // The framework's stroke width is the full thickness, so twice the radius.
    g.strokePath (path, juce::PathStrokeType (2.0f * radius, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    return image;
}

struct Comparison
{
    double meanDifference = 0.0;   // in levels of 255, over every pixel
    double coverageRatio = 0.0;    // ours over the framework's, summed over every pixel
    // Largest absolute difference at any one pixel; the tests check only the mean and the ratio.
    int worstDifference = 0;
};

// Traces every radius at once but compares only the stroke at index stroke.
Comparison compare (const std::vector<juce::Point<float>>& points, const std::vector<float>& radii, int stroke)
{
    CurveStrokes strokes;
    strokes.setLayerSize (layerW, layerH);
    strokes.trace (points.data(), (int) points.size(), radii.data(), (int) radii.size());

    std::vector<int> ours ((size_t) (layerW * layerH), 0);
    // Each call gives a column x, its rows [first, end) and one coverage array per stroke indexed
    // from first; pixels in columns never reported stay zero.
    strokes.forEachColumn ([&] (int x, int first, int end, const juce::uint8* const* coverage)
    {
        for (int y = first; y < end; ++y)
            ours[(size_t) (y * layerW + x)] = coverage[stroke][y - first];
    });

    const auto theirs = frameworkStroke (points, radii[(size_t) stroke]);
    Comparison result;
    double sumOurs = 0.0, sumTheirs = 0.0, sumDifference = 0.0;

    for (int y = 0; y < layerH; ++y)
        for (int x = 0; x < layerW; ++x)
        {
            const int a = ours[(size_t) (y * layerW + x)];
            const int b = theirs.getPixelAt (x, y).getAlpha();
            sumOurs += a;
            sumTheirs += b;
            sumDifference += std::abs (a - b);
            result.worstDifference = juce::jmax (result.worstDifference, std::abs (a - b));
        }

    result.meanDifference = sumDifference / (layerW * layerH);
    // The jmax keeps an empty framework stroke from dividing by zero.
    result.coverageRatio = sumOurs / juce::jmax (sumTheirs, 1.0);
    return result;
}

std::vector<juce::Point<float>> sampled (float (*curve) (float), float from, float to, float step)
{
    std::vector<juce::Point<float>> points;
    // The small tolerance keeps accumulated float error from dropping the end point: 8 to 152 in
    // steps of 1.5 gives 97 points.
    for (float x = from; x <= to + 1.0e-3f; x += step)
        points.push_back ({ x, curve (x) });
    return points;
}
} // namespace

TEST (CurveStrokes, CoversWhatTheFrameworksStrokeCovers)
{
    struct Case { const char* name; std::vector<juce::Point<float>> points; };
    const Case cases[] = {
        { "flat line off the pixel grid", { { 10.3f, 40.4f }, { 150.2f, 40.4f } } },
        { "gentle slope", { { 10.0f, 20.0f }, { 150.0f, 70.0f } } },
        { "steep slope", { { 60.0f, 5.0f }, { 75.0f, 95.0f } } },
        { "narrow peak", { { 10.0f, 80.0f }, { 78.0f, 80.0f }, { 80.0f, 15.0f }, { 82.0f, 80.0f }, { 150.0f, 80.0f } } },
        { "smooth wave", sampled ([] (float x) { return 50.0f + 30.0f * std::sin (x * 0.08f); }, 8.0f, 152.0f, 1.5f) },
    };
    const std::vector<float> radii { 3.5f, 2.5f, 1.5f };

    for (const auto& c : cases)
        for (int stroke = 0; stroke < (int) radii.size(); ++stroke)
        {
            const auto r = compare (c.points, radii, stroke);
            EXPECT_LT (r.meanDifference, 1.5) << c.name << ", radius " << radii[(size_t) stroke];
            // Total coverage must match the framework's to within 4 percent.
            EXPECT_NEAR (r.coverageRatio, 1.0, 0.04) << c.name << ", radius " << radii[(size_t) stroke];
        }
}

TEST (CurveStrokes, LeavesOutCurvesItCannotDrawAndForgetsTheLastOne)
{
    CurveStrokes strokes;
    strokes.setLayerSize (layerW, layerH);
    const float radius = 2.0f;
    const auto countColumns = [&]
    {
        int columns = 0;
        strokes.forEachColumn ([&] (int, int, int, const juce::uint8* const*) { ++columns; });
        return columns;
    };

    const std::vector<juce::Point<float>> line { { 20.0f, 50.0f }, { 120.0f, 50.0f } };
    strokes.trace (line.data(), (int) line.size(), &radius, 1);
    EXPECT_NEAR (countColumns(), 104, 2);

    // A damaged point, a single point and a curve wholly off the layer draw nothing, and
    // nothing of the curve before them survives.
    const std::vector<juce::Point<float>> damaged { { 20.0f, 50.0f }, { 60.0f, std::nanf ("") }, { 120.0f, 50.0f } };
    // The middle point is NaN.
    strokes.trace (damaged.data(), (int) damaged.size(), &radius, 1);
    EXPECT_EQ (countColumns(), 0);

    // Only one point is passed.
    strokes.trace (line.data(), 1, &radius, 1);
    EXPECT_EQ (countColumns(), 0);

    const std::vector<juce::Point<float>> outside { { -500.0f, 50.0f }, { -300.0f, 50.0f } };
    // Both points lie left of the layer.
    strokes.trace (outside.data(), (int) outside.size(), &radius, 1);
    EXPECT_EQ (countColumns(), 0);
}
