#include "ui/PixelAlignedImage.h"

#include <cmath>

DevicePlacement DevicePlacement::of (juce::Graphics& g, const juce::Component& component)
{
    DevicePlacement placement;
    placement.scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    const auto* top = component.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&component, juce::Point<float>());
    const float unit = top->getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (origin);
    const auto device = origin * (placement.scale / juce::jmax (unit, 1.0e-6f));

    placement.fraction = { device.x - std::floor (device.x), device.y - std::floor (device.y) };
    return placement;
}

juce::Rectangle<int> DevicePlacement::deviceArea (juce::Rectangle<int> area) const
{
    const auto covered = area.toFloat().transformedBy (toDevice());
    return { juce::jmax (1, (int) std::ceil (covered.getRight())), juce::jmax (1, (int) std::ceil (covered.getBottom())) };
}

void DevicePlacement::drawAligned (juce::Graphics& g, const juce::Image& image) const
{
    juce::Graphics::ScopedSaveState state (g);
    // The copy lands on whole device pixels; the lowest quality only makes the framework
    // round its position instead of resampling for a rounding error.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::translation (-fraction.x, -fraction.y).scaled (1.0f / scale));
}

void PixelAlignedImage::draw (juce::Graphics& g, const juce::Component& component, const juce::Image& picture,
                              juce::Rectangle<int> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;

    const auto placement = DevicePlacement::of (g, component);

    if (! cache.isValid() || cachedPicture != picture || cachedArea != area || cachedPlacement != placement)
    {
        const auto size = placement.deviceArea (area);
        cache = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);

        juce::Graphics resampler (cache);
        resampler.addTransform (placement.toDevice());
        resampler.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             0, 0, picture.getWidth(), picture.getHeight());

        cachedPicture = picture;
        cachedArea = area;
        cachedPlacement = placement;
    }

    placement.drawAligned (g, cache);
}
