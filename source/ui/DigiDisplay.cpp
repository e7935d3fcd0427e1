#include "ui/DigiDisplay.h"

#include "ui/EmbeddedFonts.h"

DigiDisplay::DigiDisplay()
    : monoTypeface (EmbeddedFonts::createMonoBold())
{
    // The black field covers every pixel, so the window behind needs no painting.
    setOpaque (true);
}

juce::Colour DigiDisplay::textColourForLevel (float d) noexcept
{
    const auto toByte = [] (float channel)
    {
        return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, channel) * 255.0f);
    };

    const auto redBlue = toByte (0.8f - 0.7f * d);
    return juce::Colour (redBlue, toByte (0.8f + 0.2f * d), redBlue, (juce::uint8) 0xe6);
}

void DigiDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (juce::Colour (0xff000000));
    g.fillRect (0, 0, w, h);

    g.setFont (EmbeddedFonts::fontFrom (monoTypeface, 15.5f));
    g.setColour (textColourForLevel (level));
    g.drawFittedText (text, 0, 0, w, h, juce::Justification::centred, 1);

    // A little glass glint at the left end sells the "lit segment" look.
    const auto half = 0.5f * (float) h;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x4cffffff), 0.0f, 0.0f,
                                             juce::Colour (0x00ffffff), half, half, false));
    g.fillRect (2, 1, h - 2, h - 2);

    g.setColour (juce::Colour (0xff595959));
    g.fillRect (0, 0, 1, h);
    g.setColour (juce::Colour (0xffb2b2b2));
    g.fillRect (w - 1, 0, 1, h);
}
