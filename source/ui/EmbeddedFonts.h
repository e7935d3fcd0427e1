#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two typefaces compiled into the plug-in, parsed from their embedded bytes.

    Each call parses the font data again and returns a new typeface; callers keep the
    pointer for as long as they draw with it.
*/
namespace EmbeddedFonts
{
juce::Typeface::Ptr createInterBold();
juce::Typeface::Ptr createMonoBold();

/** A font of the given height on a typeface, or the framework's default font when the
    typeface failed to load. */
juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height);
} // namespace EmbeddedFonts
