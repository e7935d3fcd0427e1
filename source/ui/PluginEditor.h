#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/DigiDisplay.h"
#include "ui/PixelAlignedImage.h"
#include "ui/SorvendalLookAndFeel.h"
#include "ui/SorvendalLookAndFeelBig.h"
#include "ui/SpectralMeter.h"

class SorvendalAudioProcessor;

/** A strip knob. Its square holds a round picture with transparent corners, which reach
    over the display's edge and the window's; only the round knob itself takes the mouse. */
class KnobSlider final : public juce::Slider
{
public:
    /** The part of the square the knob is seen in, in its own coordinates. */
    juce::Rectangle<float> getKnobArea() const noexcept;
    bool hitTest (int x, int y) override;
};

/** The plug-in window: a 650 x 240 picture with three strip knobs, three switches, two
    loudness readouts and the spectrum display, polled from the processor at 50 Hz.

    The window can be resized from 75 % to 200 % of the picture, its proportions kept, by
    its corner or by the host. Every element sits on a panel of the picture's size that is
    scaled to the window, so everything keeps its place and is drawn at the device's
    resolution. The chosen size is kept by the processor, so it outlives the window and is
    saved with the project.

    Bypass has no visible button: a hidden toggle is bound to the parameter and the
    display's click drives it, so host automation and clicks take the same path.
*/
class SorvendalAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer,
                                            private juce::Button::Listener,
                                            private juce::ChangeListener
{
public:
    static constexpr int artworkWidth = 650, artworkHeight = 240;

    explicit SorvendalAudioProcessorEditor (SorvendalAudioProcessor&);
    ~SorvendalAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One poll of the processor: everything a timer tick does. Tools call it directly
        to render the window without a running message loop. */
    void pollProcessor();

    /** How often the processor is polled now: the full rate while anything shown moves,
        a slower one once nothing has for a while. */
    int getPollRateHz() const noexcept { return pollRateHz; }

    /** The window's size for a scale of the picture, which is limited to 75-200 %. */
    static juce::Point<int> windowSizeFor (float scale) noexcept;

    /** The panel every control sits on, in the picture's coordinates. */
    juce::Component& getPanel() noexcept { return panel; }

private:
    /** Draws the picture behind the controls at the device's resolution. */
    class Panel final : public juce::Component
    {
    public:
        Panel();
        void paint (juce::Graphics&) override;

    private:
        juce::Image backgroundImage;
        PixelAlignedImage background;
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    std::unique_ptr<ButtonAttachment> setUpSwitch (juce::ToggleButton&, const juce::String& parameterId,
                                                   const juce::String& tooltip);
    std::unique_ptr<SliderAttachment> setUpKnob (KnobSlider&, juce::Component& parent,
                                                 juce::AudioProcessorValueTreeState&,
                                                 juce::LookAndFeel& knobLookAndFeel, const juce::String& parameterId);
    void resyncKnobsFromParameters();
    void takeOverBinLayout();
    juce::String outputReadoutText() const;
    /** Shows the text if it differs from what the readout shows; true when it did. */
    static bool showReadout (DigiDisplay&, const juce::String& text);

public:
    /** A loudness as the readouts show it: one decimal, or "-inf" for the meters' floor. */
    static juce::String formatLoudness (float loudnessDb);

private:

    SorvendalAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& parameterTree;

    // Declared before every control so that they outlive the components that use them.
    SorvendalLookAndFeel mainLookAndFeel;
    SorvendalLookAndFeelBig bigLookAndFeel;

    static constexpr int refreshRateHz = 50;
    /** While nothing shown changes, polls come this often, so that a silent, idle window
        wakes the message thread as little as possible; the first change brings the full rate back. */
    static constexpr int idleRateHz = 10;
    static constexpr int quietPollsBeforeIdle = refreshRateHz / 2;
    int pollRateHz = refreshRateHz;
    int quietPolls = 0;
    void setPollRate (int rateHz);

    Panel panel;
    float shownScale = 0.0f;   // the processor's scale this window was last sized for
    bool constructed = false;  // sizes set while building the window are not the user's choice

    // Each attachment follows its control, so it is destroyed first.
    KnobSlider depthSlider;
    std::unique_ptr<SliderAttachment> depthAttachment;
    KnobSlider peakQSlider;
    std::unique_ptr<SliderAttachment> peakQAttachment;
    KnobSlider enrichmentSlider;
    std::unique_ptr<SliderAttachment> enrichmentAttachment;
    juce::TextButton bypassButton;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    juce::ToggleButton deltaButton { "Listen to change" };
    std::unique_ptr<ButtonAttachment> deltaAttachment;
    juce::ToggleButton lowLatencyButton { "Low latency" };
    std::unique_ptr<ButtonAttachment> lowLatencyAttachment;
    juce::ToggleButton keyButton { "Key" };
    std::unique_ptr<ButtonAttachment> keyAttachment;

    DigiDisplay inputReadout;
    DigiDisplay outputReadout;
    SpectralMeter spectralMeter;

    int tickCount = 0;
    bool binLayoutPending = false;
    int shownLowBinLimit = 0;
    std::vector<double> binFrequencyCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvendalAudioProcessorEditor)
};
