#include "ui/PluginEditor.h"

#include "SorvendalBinaryData.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>

SorvendalAudioProcessorEditor::SorvendalAudioProcessorEditor (SorvendalAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      parameterTree (p.valueTreeState)
{
    backgroundImage = juce::ImageFileFormat::loadFrom (SorvendalBinaryData::background_jpg,
                                                       (size_t) SorvendalBinaryData::background_jpgSize);

    // Every window of this plug-in (editor, value bubbles, menus) is shown at 110 %.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.1f);

    setSize (650, 240);
    setLookAndFeel (&mainLookAndFeel);

    depthAttachment = setUpKnob (depthSlider, *this, parameterTree, mainLookAndFeel, ParameterIds::depth);
    peakQAttachment = setUpKnob (peakQSlider, *this, parameterTree, bigLookAndFeel, ParameterIds::peakQ);
    enrichmentAttachment = setUpKnob (enrichmentSlider, *this, parameterTree, mainLookAndFeel, ParameterIds::enrichment);

    addChildComponent (bypassButton);
    bypassButton.setLookAndFeel (&mainLookAndFeel);
    bypassButton.setButtonText ("Bypass");
    bypassButton.setClickingTogglesState (true);
    bypassButton.setToggleState (false, juce::dontSendNotification);
    // Listening before the attachment exists lets its initial update show a bypass that is already on.
    bypassButton.addListener (this);

    if (parameterTree.getParameter (ParameterIds::bypass) != nullptr)
        bypassAttachment = std::make_unique<ButtonAttachment> (parameterTree, ParameterIds::bypass, bypassButton);

    addAndMakeVisible (deltaButton);
    deltaButton.setLookAndFeel (&mainLookAndFeel);
    deltaButton.setTooltip ("Hear only what the plug-in changes: its output minus the input");
    if (parameterTree.getParameter (ParameterIds::delta) != nullptr)
        deltaAttachment = std::make_unique<ButtonAttachment> (parameterTree, ParameterIds::delta, deltaButton);

    addAndMakeVisible (spectralMeter);
    spectralMeter.addChangeListener (this);

    addAndMakeVisible (inputReadout);
    addAndMakeVisible (outputReadout);

    startTimerHz (refreshRateHz);
}

SorvendalAudioProcessorEditor::~SorvendalAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

std::unique_ptr<SorvendalAudioProcessorEditor::SliderAttachment>
SorvendalAudioProcessorEditor::setUpKnob (juce::Slider& slider, juce::Component& parent,
                                          juce::AudioProcessorValueTreeState& tree,
                                          juce::LookAndFeel& knobLookAndFeel, const juce::String& parameterId)
{
    parent.addAndMakeVisible (slider);
    slider.setPopupDisplayEnabled (true, true, &parent, 1000);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setLookAndFeel (&knobLookAndFeel);

    if (tree.getParameter (parameterId) == nullptr)
        return {};

    return std::make_unique<SliderAttachment> (tree, parameterId, slider);
}

void SorvendalAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The picture is drawn at twice the window's resolution, so it stays sharp on
    // high-density screens; its destination is fixed like the window size.
    background.draw (g, *this, backgroundImage, { 650, 240 });
}

void SorvendalAudioProcessorEditor::resized()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto place = [] (juce::Component& c, float x, float y, float cw, float ch)
    {
        c.setBounds ((int) x, (int) y, (int) cw, (int) ch);
    };

    place (spectralMeter, 0.02f * w, 0.264f * h, 0.964f * w, 0.483f * h);
    place (depthSlider, 0.2435f * w, -0.0525f * w + 0.878f * h, 0.105f * w, 0.105f * w);
    place (peakQSlider, 0.3785f * w, -0.0375f * w + 0.878f * h, 0.075f * w, 0.075f * w);
    place (enrichmentSlider, 0.5625f * w, -0.0525f * w + 0.878f * h, 0.105f * w, 0.105f * w);
    place (inputReadout, 0.562f * w, 0.042f * h, 0.082f * w, 0.07f * h);
    place (outputReadout, 0.648f * w, 0.042f * h, 0.082f * w, 0.07f * h);
    place (deltaButton, 0.835f * w, 0.83f * h, 0.155f * w, 0.14f * h);
}

void SorvendalAudioProcessorEditor::timerCallback()
{
    pollProcessor();
}

void SorvendalAudioProcessorEditor::pollProcessor()
{
    if (audioProcessor.getParameterResyncPending())
    {
        resyncKnobsFromParameters();
        audioProcessor.clearParameterResyncPending();
    }

    spectralMeter.curvesReady = audioProcessor.getCurvesReady() ? 1 : 0;
    spectralMeter.trackedFrequency = audioProcessor.getTrackedFrequency();
    spectralMeter.enrichmentAmount = audioProcessor.getEnrichmentAmount();

    // Taken before the copy, so a preparation that ends after it is seen on the next tick.
    if (audioProcessor.takeBinLayoutChanged())
        binLayoutPending = true;

    if (binLayoutPending)
        takeOverBinLayout();

    // The limit of the layout the positions came from, so the two always agree.
    spectralMeter.lowBinLimit = shownLowBinLimit;
    spectralMeter.powerSpectrum = audioProcessor.getPowerSpectrum();
    spectralMeter.dipCurve = audioProcessor.getDipCurve();
    spectralMeter.displayLogPositions = audioProcessor.getDisplayLogPositions();
    spectralMeter.dynamicsGainDb = audioProcessor.getDynamicsGainDb();

    // Only what would look different is painted again: a silent input with no knob
    // moving costs nothing but this poll.
    if (spectralMeter.hasNewContent())
        spectralMeter.repaint();

    if (tickCount % (refreshRateHz / 10) == 0)
    {
        showReadout (inputReadout, formatLoudness (audioProcessor.getInputLoudnessAligned()));
        showReadout (outputReadout, outputReadoutText());
    }

    if (const float level = audioProcessor.getXfadeGain(); level != outputReadout.level)
    {
        outputReadout.level = level;
        outputReadout.repaint();
    }

    ++tickCount;
}

void SorvendalAudioProcessorEditor::showReadout (DigiDisplay& readout, const juce::String& text)
{
    if (readout.text == text)
        return;

    readout.text = text;
    readout.repaint();
}

juce::String SorvendalAudioProcessorEditor::formatLoudness (float loudnessDb)
{
    // The meters report their floor when there is nothing to measure: that is silence, not a level.
    constexpr float meterFloorDb = -200.0f;
    return loudnessDb <= meterFloorDb ? juce::String ("-inf") : juce::String (loudnessDb, 1);
}

void SorvendalAudioProcessorEditor::resyncKnobsFromParameters()
{
    // A host re-prepares after every rate or buffer change and after loading a project;
    // the knobs follow the parameters as they now stand and never write to them.
    const std::pair<juce::Slider*, const char*> knobs[] = { { &depthSlider, ParameterIds::depth },
                                                            { &peakQSlider, ParameterIds::peakQ },
                                                            { &enrichmentSlider, ParameterIds::enrichment } };

    for (const auto& [slider, id] : knobs)
        if (auto* value = parameterTree.getRawParameterValue (id))
            slider->setValue ((double) value->load(), juce::dontSendNotification);
}

void SorvendalAudioProcessorEditor::takeOverBinLayout()
{
    // A preparation on another thread may be rewriting the layout: then we try again next tick.
    const int n = audioProcessor.getBinFrequencies().copyTo (binFrequencyCopy);

    if (n < 0)
        return;

    binLayoutPending = false;
    spectralMeter.ensureBinCapacity (n + 3);

    for (int j = 0; j <= n + 2; ++j)
        spectralMeter.binPositions[(size_t) j] = SpectralMeter::logPosition ((float) binFrequencyCopy[(size_t) j]);

    shownLowBinLimit = n;
    spectralMeter.invalidate();
}

juce::String SorvendalAudioProcessorEditor::outputReadoutText() const
{
    if (audioProcessor.getBypassFlag())
        return "N/A";

    return formatLoudness (audioProcessor.getOutputLoudness());
}

void SorvendalAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button != &bypassButton)
        return;

    const bool on = bypassButton.getToggleState();
    spectralMeter.bypassed = on;
    outputReadout.text = on ? juce::String ("N/A") : formatLoudness (audioProcessor.getOutputLoudness());
    spectralMeter.repaint();
    outputReadout.repaint();
}

void SorvendalAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &spectralMeter)
        bypassButton.triggerClick();
}
