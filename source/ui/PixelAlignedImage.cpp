#include "ui/PixelAlignedImage.h"

#include <cmath>

void PixelAlignedImage::draw (juce::Graphics& g, const juce::Component& component, const juce::Image& picture,
                              juce::Rectangle<int> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // A window paints from its top-level component, which sits on a whole device pixel, so
    // where the component's origin falls within a pixel follows from its place in that one.
    const auto origin = component.getTopLevelComponent()->getLocalPoint (&component, juce::Point<float>()) * scale;
    const juce::Point<float> fraction (origin.x - std::floor (origin.x), origin.y - std::floor (origin.y));

    if (! cache.isValid() || cachedPicture != picture || cachedArea != area || cachedScale != scale || cachedFraction != fraction)
    {
        const auto toDevice = juce::AffineTransform::scale (scale).translated (fraction);
        const auto covered = area.toFloat().transformedBy (toDevice);
        cache = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (covered.getRight())),
                             juce::jmax (1, (int) std::ceil (covered.getBottom())), true);

        juce::Graphics resampler (cache);
        resampler.addTransform (toDevice);
        resampler.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             0, 0, picture.getWidth(), picture.getHeight());

        cachedPicture = picture;
        cachedArea = area;
        cachedScale = scale;
        cachedFraction = fraction;
    }

    juce::Graphics::ScopedSaveState state (g);
    // The copy lands on whole device pixels; the lowest quality only makes the framework
    // round its position instead of resampling for a rounding error.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (cache, juce::AffineTransform::translation (-fraction.x, -fraction.y).scaled (1.0f / scale));
}
