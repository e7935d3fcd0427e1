#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where a component lands on the device it is painted to: how many device pixels one of
    its units covers, and where its origin falls within a device pixel.

    A window paints from its top-level component, which sits on a whole device pixel, so
    the fraction follows from the component's place in that one, through any transforms
    between them (the editor scales its whole panel to the window's size).
*/
struct DevicePlacement
{
    float scale = 1.0f;
    juce::Point<float> fraction;

    static DevicePlacement of (juce::Graphics&, const juce::Component&);

    /** The device-pixel size of a component-sized area, sub-pixel offset included. */
    juce::Rectangle<int> deviceArea (juce::Rectangle<int> area) const;

    /** From the component's coordinates to the pixels of an image lined up with the device. */
    juce::AffineTransform toDevice() const { return juce::AffineTransform::scale (scale).translated (fraction); }

    /** Draws an image lined up with the device (as toDevice() maps) pixel for pixel. An
        opaque (RGB) image drawn through the software renderer is copied into its target row
        by row, with the pixels the framework's own drawing would give. */
    void drawAligned (juce::Graphics&, const juce::Image&) const;

    bool operator== (const DevicePlacement& other) const noexcept { return scale == other.scale && fraction == other.fraction; }
    bool operator!= (const DevicePlacement& other) const noexcept { return ! operator== (other); }
};

/** A picture drawn stretched into part of a component, resampled only once.

    Resampling a picture was one of the costliest parts of every frame, yet for one size,
    scale and place on the device the result is always the same. So the resampled pixels
    are kept in an image lined up with the device pixels they cover (sub-pixel offset
    included), and each paint copies them pixel for pixel: what lands on the screen is
    what resampling there would have given, at every window size and display scale.
*/
class PixelAlignedImage
{
public:
    /** Draws `picture` stretched into `area` (in the component's coordinates), as
        Graphics::drawImage would with the picture's whole rectangle as its source. */
    void draw (juce::Graphics&, const juce::Component&, const juce::Image& picture, juce::Rectangle<int> area);

private:
    juce::Image cache;
    juce::Image cachedPicture;
    juce::Rectangle<int> cachedArea;
    DevicePlacement cachedPlacement;
};
