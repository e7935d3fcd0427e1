#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A picture drawn stretched into part of a component, resampled only once.

    Resampling a picture was one of the costliest parts of every frame, yet for one size,
    scale and place on the device the result is always the same. So the resampled pixels
    are kept in an image lined up with the device pixels they cover (sub-pixel offset
    included), and each paint copies them pixel for pixel: what lands on the screen is
    what resampling there would have given.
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
    float cachedScale = 0.0f;
    juce::Point<float> cachedFraction;
};
