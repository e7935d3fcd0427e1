#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look: picture-strip knobs, flat bubbles and menus, the embedded fonts.

    Used by the editor itself, the two large knobs and the hidden bypass button.
    SorvendalLookAndFeelBig changes only the knob strip and the text-button drawing.
*/
class SorvendalLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SorvendalLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getAlertWindowMessageFont() override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    /** A small lamp and a caption in the panel's lettering: the "Listen to change" switch. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The strip frame shown for a proportional position: rounded up, so any movement
        away from the minimum is visible at once. */
    static int knobFrameFor (double proportionalPosition, int numFrames) noexcept;

protected:
    /** Draws one frame of a vertical strip of square frames scaled into the knob's square. */
    static void drawKnobFrame (juce::Graphics&, const juce::Image& strip,
                               int x, int y, int width, int height, float sliderPos);

    juce::Typeface::Ptr interTypeface;
    juce::Typeface::Ptr monoTypeface;
    const juce::Colour darkFillColour { 0xff212121 };
    const juce::Colour bubbleFillColour { 0xff616161 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvendalLookAndFeel)
};
