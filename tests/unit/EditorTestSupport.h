#pragma once

// Helpers shared by the editor tests: painting components headless and reading pixels.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace juce
{
// JUCE's own message pump step (defined in juce_events); runDispatchLoopUntil needs modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
/** Delivers pending asynchronous messages for up to the given time. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Paints a component (and its children) into an opaque-black ARGB image of its size. */
inline juce::Image paintOnBlack (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    c.paintEntireComponent (g, false);
    return image;
}

inline float brightness (juce::Colour c)
{
    return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f;
}

/** True when a pixel reads as the dip curve's yellow. */
inline bool isYellow (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 120 && c.getBlue() < 90;
}

/** Editor x of a frequency on the display's grid. */
inline float gridX (float frequencyHz)
{
    return 13.0f + std::log10 (frequencyHz / 20.0f) * 618.0f;
}
} // namespace editortest
