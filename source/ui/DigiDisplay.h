#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One line of monospaced bold text on a black field, like a segment readout.

    The editor writes `text` and `level` and repaints; the readout only draws.
*/
class DigiDisplay final : public juce::Component
{
public:
    DigiDisplay();

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** The colour of the digits for a level: 1 is green, 0 light grey, clamped per channel. */
    static juce::Colour textColourForLevel (float level) noexcept;

    /** Tints the digits (see textColourForLevel). */
    float level = 1.0f;
    juce::String text;

private:
    juce::Typeface::Ptr monoTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DigiDisplay)
};
