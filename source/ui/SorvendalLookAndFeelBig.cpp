/*
 * A second look for the smaller knob. It takes its own knob strip from the image cache once, when
 * it is built, and keeps it. Knobs are drawn by handing that strip to the base's drawKnobFrame.
 * Buttons get no background, and their text is small: red when toggled, grey when not, inset from
 * the edges by its size and rounding.
 */
#include "ui/SorvendalLookAndFeelBig.h"

#include "SorvendalBinaryData.h"
#include "ui/EmbeddedFonts.h"

SorvendalLookAndFeelBig::SorvendalLookAndFeelBig()
    : knobStrip (juce::ImageCache::getFromMemory (SorvendalBinaryData::knob_small_png,
                                                  SorvendalBinaryData::knob_small_pngSize))
{
}

// Left empty, so whatever lies behind a button shows through it.
void SorvendalLookAndFeelBig::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

juce::Font SorvendalLookAndFeelBig::getTextButtonFont (juce::TextButton&, int)
{
    return EmbeddedFonts::fontFrom (interTypeface, 10.0f);
}

void SorvendalLookAndFeelBig::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (juce::Colour (button.getToggleState() ? 0xffff6666u : 0xffb2b2b2u));

    const int width = button.getWidth();
    const int height = button.getHeight();
    // The vertical inset is at most 4 pixels, or 30 % of the height if that is less. Each side's
    // inset is the smaller of 60 % of the font's height and 2 plus half the corner size, or a
    // quarter of it where the button joins a neighbour.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    // Nothing is drawn when the insets leave no width; otherwise the text box is shifted 5 pixels
    // left of the left inset.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent - 5, yIndent, textWidth, height - 2 * yIndent,
                          juce::Justification::centred, 1);
}

void SorvendalLookAndFeelBig::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float, float, juce::Slider&)
{
    drawKnobFrame (g, knobStrip, x, y, width, height, sliderPos);
}
