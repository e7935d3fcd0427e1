/*
 * Parses each of the two fonts embedded in the binary data into a new typeface on every call, and
 * builds a font of a requested height from such a typeface, falling back to the default font when
 * none loaded.
 */
#include "ui/EmbeddedFonts.h"

#include "SorvendalBinaryData.h"

namespace EmbeddedFonts
{
juce::Typeface::Ptr createInterBold()
{
    return juce::Typeface::createSystemTypefaceFor (SorvendalBinaryData::InterBold_otf,
                                                    (size_t) SorvendalBinaryData::InterBold_otfSize);
}

juce::Typeface::Ptr createMonoBold()
{
    // Same parse as createInterBold; a null result from bad font bytes is passed on to fontFrom,
    // which falls back.
    return juce::Typeface::createSystemTypefaceFor (SorvendalBinaryData::NotoSansMonoBold_ttf,
                                                    (size_t) SorvendalBinaryData::NotoSansMonoBold_ttfSize);
}

juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height)
{
    // JUCE 7 builds a font straight from a typeface; its height then defaults to 14.
    if (typeface == nullptr)
        return juce::Font (height);

    return juce::Font (typeface).withHeight (height);
}
} // namespace EmbeddedFonts
