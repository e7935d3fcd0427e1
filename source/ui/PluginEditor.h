#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/DigiDisplay.h"
#include "ui/PixelAlignedImage.h"
#include "ui/SorvendalLookAndFeel.h"
#include "ui/SorvendalLookAndFeelBig.h"
#include "ui/SpectralMeter.h"

class SorvendalAudioProcessor;

/** The plug-in window: a fixed 650 x 240 picture with three strip knobs, two loudness
    readouts and the spectrum display, polled from the processor at 50 Hz.

    Bypass has no visible button: a hidden toggle is bound to the parameter and the
    display's click drives it, so host automation and clicks take the same path.
*/
class SorvendalAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer,
                                            private juce::Button::Listener,
                                            private juce::ChangeListener
{
public:
    explicit SorvendalAudioProcessorEditor (SorvendalAudioProcessor&);
    ~SorvendalAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One poll of the processor: everything a timer tick does. Tools call it directly
        to render the window without a running message loop. */
    void pollProcessor();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    std::unique_ptr<SliderAttachment> setUpKnob (juce::Slider&, juce::Component& parent,
                                                 juce::AudioProcessorValueTreeState&,
                                                 juce::LookAndFeel& knobLookAndFeel, const juce::String& parameterId);
    void resyncKnobsFromParameters();
    void takeOverBinLayout();
    juce::String outputReadoutText() const;
    static void showReadout (DigiDisplay&, const juce::String& text);

public:
    /** A loudness as the readouts show it: one decimal, or "-inf" for the meters' floor. */
    static juce::String formatLoudness (float loudnessDb);

private:

    SorvendalAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& parameterTree;

    // Declared before every control so that they outlive the components that use them.
    SorvendalLookAndFeel mainLookAndFeel;
    SorvendalLookAndFeelBig bigLookAndFeel;

    const int refreshRateHz = 50;

    // Each attachment follows its control, so it is destroyed first.
    juce::Slider depthSlider;
    std::unique_ptr<SliderAttachment> depthAttachment;
    juce::Slider peakQSlider;
    std::unique_ptr<SliderAttachment> peakQAttachment;
    juce::Slider enrichmentSlider;
    std::unique_ptr<SliderAttachment> enrichmentAttachment;
    juce::TextButton bypassButton;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    juce::ToggleButton deltaButton { "Listen to change" };
    std::unique_ptr<ButtonAttachment> deltaAttachment;

    DigiDisplay inputReadout;
    DigiDisplay outputReadout;
    SpectralMeter spectralMeter;

    int tickCount = 0;
    bool binLayoutPending = false;
    int shownLowBinLimit = 0;
    std::vector<double> binFrequencyCopy;
    juce::Image backgroundImage;
    PixelAlignedImage background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvendalAudioProcessorEditor)
};
