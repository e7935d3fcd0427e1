#pragma once

#include "ui/SorvendalLookAndFeel.h"

/** The look of the small Q knob: the 65-pixel knob strip, small red/grey button text,
    and buttons without a background. */
class SorvendalLookAndFeelBig final : public SorvendalLookAndFeel
{
public:
    SorvendalLookAndFeelBig();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvendalLookAndFeelBig)
};
