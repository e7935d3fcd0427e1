/*
 * Draws the editor's controls: knobs as one frame picked from a vertical strip of square pictures,
 * flat rounded buttons, bubble chips and menus, a dark combo box with a stroked arrow, and
 * switches as a lamp with a caption. Every text is set in one of two embedded typefaces kept in
 * members. Several font getters build the bold typeface again before making a font, so each of
 * them answers with the typeface it just stored. drawRotarySlider takes its strip from the image
 * cache and hands it to drawKnobFrame, which the larger look shares with its own strip.
 */
#include "ui/SorvendalLookAndFeel.h"

#include "SorvendalBinaryData.h"
#include "ui/EmbeddedFonts.h"

#include <cmath>

SorvendalLookAndFeel::SorvendalLookAndFeel()
    : interTypeface (EmbeddedFonts::createInterBold())
{
}

// Whatever font is asked for, the answer is the embedded bold typeface, so all text drawn through
// this look uses it.
juce::Typeface::Ptr SorvendalLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    interTypeface = EmbeddedFonts::createInterBold();
    return interTypeface;
}

void SorvendalLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto bounds = juce::Rectangle<int> (0, 0, button.getWidth(), button.getHeight()).toFloat();

    g.setColour (juce::Colour (0xffcccccc));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (juce::Colour (0x99333333));
    g.drawRoundedRectangle (bounds, 3.0f, 2.0f);
}

juce::Font SorvendalLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return EmbeddedFonts::fontFrom (interTypeface, 16.0f);
}

void SorvendalLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // A toggled button's text is drawn in a more opaque colour than an untoggled one's.
    g.setColour (juce::Colour (button.getToggleState() ? 0xcc1a331au : 0x804c4c4cu));

    // A button with no width draws no text.
    if (button.getWidth() > 0)
        g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                          juce::Justification::centred, 1);
}

void SorvendalLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // The same lamp in a one-line row as in a two-line one, so a column of switches lines up.
    const float lampSize = juce::jmin (bounds.getHeight() * 0.6f, 9.0f);
    // Example: a row 20 high gives 0.6 x 20 = 12, capped to 9, so the lamp is 9 x 9 and centred 9
    // pixels in from the left; the caption then starts 9 x 2 + 4 = 22 pixels in.
    const auto lamp = juce::Rectangle<float> (lampSize, lampSize).withCentre ({ bounds.getX() + lampSize, bounds.getCentreY() });

    // Amber like the display's dip line when on; a dark lens when off.
    const bool on = button.getToggleState();
    if (on)
    {
        g.setColour (juce::Colour (0x55ffc400));
        g.fillEllipse (lamp.expanded (2.5f));
    }
    g.setColour (on ? juce::Colour (0xffffc400) : juce::Colour (0xff2b2b2b));
    g.fillEllipse (lamp);
    g.setColour (juce::Colour (0xcc111111));
    g.drawEllipse (lamp, 1.0f);

    g.setFont (EmbeddedFonts::fontFrom (interTypeface, 10.0f));
    g.setColour (juce::Colour (on || highlighted ? 0xffd0d0d0u : 0xff9a9a9au));
    // Upper-cased, on at most two lines, with a minimum horizontal scale of 1 so the caption is
    // never squeezed.
    g.drawFittedText (button.getButtonText().toUpperCase(),
                      bounds.withTrimmedLeft (lampSize * 2.0f + 4.0f).toNearestInt(), juce::Justification::centredLeft, 2, 1.0f);
}

juce::Font SorvendalLookAndFeel::getAlertWindowMessageFont()
{
    return EmbeddedFonts::fontFrom (interTypeface, 14.0f);
}

void SorvendalLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                                       const juce::Rectangle<float>& body)
{
    // No arrow and no outline: a plain chip that sits next to the knob.
    g.setColour (bubbleFillColour);
    g.fillRoundedRectangle (body, 2.0f);
}

void SorvendalLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (bubbleFillColour);
}

juce::Font SorvendalLookAndFeel::getPopupMenuFont()
{
    interTypeface = EmbeddedFonts::createInterBold();
    return EmbeddedFonts::fontFrom (interTypeface, 14.0f);
}

void SorvendalLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                         juce::ComboBox& box)
{
    // Square corners inside a property panel's choice row, slightly rounded corners everywhere
    // else.
    const float cornerSize = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 1.0f;

    g.setColour (darkFillColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), cornerSize);

    const int mid = height / 2;
    juce::Path arrow;
    // A chevron 14 pixels wide whose right end sits 13 pixels from the box's right edge, with its
    // point 5 pixels below its ends around mid-height.
    arrow.startNewSubPath ((float) (width - 27), (float) (mid - 2));
    arrow.lineTo ((float) (width - 20), (float) (mid + 3));
    arrow.lineTo ((float) (width - 13), (float) (mid - 2));

    // isEnabled() already answers false when any parent is disabled.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font SorvendalLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    interTypeface = EmbeddedFonts::createInterBold();
    return EmbeddedFonts::fontFrom (interTypeface, 14.0f);
}

void SorvendalLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // One pixel in from the top and bottom, so the text clears the box's edges.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font SorvendalLookAndFeel::getLabelFont (juce::Label&)
{
    monoTypeface = EmbeddedFonts::createMonoBold();
    return EmbeddedFonts::fontFrom (monoTypeface, 14.0f);
}

void SorvendalLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float, float, juce::Slider&)
{
    // The image cache decodes the strip once and hands out the same image while it is in use.
    const auto strip = juce::ImageCache::getFromMemory (SorvendalBinaryData::knob_large_png,
                                                        SorvendalBinaryData::knob_large_pngSize);
    drawKnobFrame (g, strip, x, y, width, height, sliderPos);
}

juce::Font SorvendalLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    interTypeface = EmbeddedFonts::createInterBold();
    return EmbeddedFonts::fontFrom (interTypeface, 14.0f);
}

int SorvendalLookAndFeel::knobFrameFor (double proportionalPosition, int numFrames) noexcept
{
    // Example: with 64 frames, a position of 0.01 gives ceil (63 x 0.01) = ceil (0.63) = frame 1,
    // and a position of 1 gives frame 63.
    return (int) std::ceil ((double) (numFrames - 1) * proportionalPosition);
}

void SorvendalLookAndFeel::drawKnobFrame (juce::Graphics& g, const juce::Image& strip,
                                          int x, int y, int width, int height, float sliderPos)
{
    // An image that failed to load, or one shorter than its width so that it holds no whole square
    // frame, draws nothing.
    if (! strip.isValid())
        return;

    const int frameSize = strip.getWidth();
    const int numFrames = strip.getHeight() / frameSize;

    if (numFrames <= 0)
        return;

    // Positions outside 0 to 1 are clamped to the first or last frame.
    const int frame = juce::jlimit (0, numFrames - 1, knobFrameFor ((double) sliderPos, numFrames));

    // Example: a 100 x 80 box at 0,0 gives a radius of 39.5, destX = (int) (-1 + 50 - 39.5) = 9,
    // destY = (int) (-0.5) = 0, and a size of 2 x 39 = 78.
    const float radius = juce::jmin ((float) width / 2.0f, (float) height / 2.0f) - 0.5f;
    const int destX = (int) ((float) x - 1.0f + (float) width / 2.0f - radius);
    const int destY = (int) ((float) y - 1.0f + (float) height / 2.0f - radius);
    const int destSize = 2 * (int) radius;

    // The source is the frame's square, which starts frame x frameSize pixels down the strip.
    g.drawImage (strip, destX, destY, destSize, destSize, 0, frame * frameSize, frameSize, frameSize);
}
