#include "ui/PluginEditor.h"

#include "SorvendalBinaryData.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>

juce::Rectangle<float> KnobSlider::getKnobArea() const noexcept
{
    // The look-and-feel draws the strip frame into the largest even square inside the
    // bounds; the knob's skirt fills 94 % of a frame, and the mouse is taken a little inside it.
    const float radius = (float) juce::jmin (getWidth(), getHeight()) / 2.0f - 0.5f;
    const float drawn = 2.0f * (float) (int) radius;
    const auto square = juce::Rectangle<float> ((float) (int) ((float) getWidth() / 2.0f - 1.0f - radius),
                                                (float) (int) ((float) getHeight() / 2.0f - 1.0f - radius), drawn, drawn);
    return square.withSizeKeepingCentre (0.92f * drawn, 0.92f * drawn);
}

bool KnobSlider::hitTest (int x, int y)
{
    const auto area = getKnobArea();
    return area.getCentre().getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= 0.5f * area.getWidth();
}

SorvendalAudioProcessorEditor::Panel::Panel()
    : backgroundImage (juce::ImageFileFormat::loadFrom (SorvendalBinaryData::background_jpg,
                                                        (size_t) SorvendalBinaryData::background_jpgSize))
{
    setOpaque (true);
}

void SorvendalAudioProcessorEditor::Panel::paint (juce::Graphics& g)
{
    // The picture holds two pixels per panel unit; it is resampled once for each size and
    // display scale, onto the device's own pixels.
    background.draw (g, *this, backgroundImage, getLocalBounds());
}

juce::Point<int> SorvendalAudioProcessorEditor::windowSizeFor (float scale) noexcept
{
    const float s = std::isfinite (scale) ? juce::jlimit (SorvendalAudioProcessor::minimumEditorScale,
                                                          SorvendalAudioProcessor::maximumEditorScale, scale)
                                          : SorvendalAudioProcessor::defaultEditorScale;
    return { juce::roundToInt ((float) artworkWidth * s), juce::roundToInt ((float) artworkHeight * s) };
}

SorvendalAudioProcessorEditor::SorvendalAudioProcessorEditor (SorvendalAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      parameterTree (p.valueTreeState)
{
    audioProcessor.displayOpened();
    setLookAndFeel (&mainLookAndFeel);
    setOpaque (true);
    panel.setSize (artworkWidth, artworkHeight);
    addAndMakeVisible (panel);

    // Resizable by the host and by the corner, between 75 % and 200 % of the picture with its
    // proportions kept; the corner is added after the panel so that it stays on top.
    shownScale = audioProcessor.getEditorScale();
    const auto size = windowSizeFor (shownScale);
    setSize (size.x, size.y);

    const auto smallest = windowSizeFor (SorvendalAudioProcessor::minimumEditorScale);
    const auto largest = windowSizeFor (SorvendalAudioProcessor::maximumEditorScale);
    setResizable (true, true);
    setResizeLimits (smallest.x, smallest.y, largest.x, largest.y);
    getConstrainer()->setFixedAspectRatio ((double) artworkWidth / (double) artworkHeight);

    depthAttachment = setUpKnob (depthSlider, panel, parameterTree, mainLookAndFeel, ParameterIds::depth);
    peakQAttachment = setUpKnob (peakQSlider, panel, parameterTree, bigLookAndFeel, ParameterIds::peakQ);
    enrichmentAttachment = setUpKnob (enrichmentSlider, panel, parameterTree, mainLookAndFeel, ParameterIds::enrichment);

    panel.addChildComponent (bypassButton);
    bypassButton.setLookAndFeel (&mainLookAndFeel);
    bypassButton.setButtonText ("Bypass");
    bypassButton.setClickingTogglesState (true);
    bypassButton.setToggleState (false, juce::dontSendNotification);
    // Listening before the attachment exists lets its initial update show a bypass that is already on.
    bypassButton.addListener (this);

    if (parameterTree.getParameter (ParameterIds::bypass) != nullptr)
        bypassAttachment = std::make_unique<ButtonAttachment> (parameterTree, ParameterIds::bypass, bypassButton);

    deltaAttachment = setUpSwitch (deltaButton, ParameterIds::delta, "Hear only what the plug-in changes: its output minus the input");
    lowLatencyAttachment = setUpSwitch (lowLatencyButton, ParameterIds::lowLatency, "A shorter delay through the plug-in");
    keyAttachment = setUpSwitch (keyButton, ParameterIds::keyInput, "Track the note of the signal routed to the key input");

    panel.addAndMakeVisible (spectralMeter);
    spectralMeter.addChangeListener (this);

    panel.addAndMakeVisible (inputReadout);
    panel.addAndMakeVisible (outputReadout);

    constructed = true;
    resized();
    startTimerHz (pollRateHz);
}

SorvendalAudioProcessorEditor::~SorvendalAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
    audioProcessor.displayClosed();
}

std::unique_ptr<SorvendalAudioProcessorEditor::ButtonAttachment>
SorvendalAudioProcessorEditor::setUpSwitch (juce::ToggleButton& button, const juce::String& parameterId, const juce::String& tooltip)
{
    panel.addAndMakeVisible (button);
    button.setLookAndFeel (&mainLookAndFeel);
    button.setTooltip (tooltip);

    if (parameterTree.getParameter (parameterId) == nullptr)
        return {};

    return std::make_unique<ButtonAttachment> (parameterTree, parameterId, button);
}

std::unique_ptr<SorvendalAudioProcessorEditor::SliderAttachment>
SorvendalAudioProcessorEditor::setUpKnob (KnobSlider& slider, juce::Component& parent,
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

void SorvendalAudioProcessorEditor::paint (juce::Graphics&)
{
    // The panel is scaled to cover the whole window and paints every pixel of it.
}

void SorvendalAudioProcessorEditor::resized()
{
    // The panel keeps the picture's coordinates and is scaled to fill the window: every
    // control keeps its place relative to the window, and text, strokes and pictures are
    // drawn at the resolution they land on.
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    panel.setTransform (juce::AffineTransform::scale (w / (float) artworkWidth, h / (float) artworkHeight));

    // A size chosen by the corner or by the host is remembered for the next time the window opens;
    // the size the processor asked for is kept as it was, rounding aside.
    if (constructed && windowSizeFor (shownScale) != juce::Point<int> (getWidth(), getHeight()))
    {
        shownScale = w / (float) artworkWidth;
        audioProcessor.setEditorScale (shownScale);
        shownScale = audioProcessor.getEditorScale();
    }

    const auto place = [] (juce::Component& c, float x, float y, float cw, float ch)
    {
        c.setBounds ((int) x, (int) y, (int) cw, (int) ch);
    };

    constexpr float pw = (float) artworkWidth;
    constexpr float ph = (float) artworkHeight;
    place (spectralMeter, 0.02f * pw, 0.264f * ph, 0.964f * pw, 0.483f * ph);
    place (depthSlider, 0.2435f * pw, -0.0525f * pw + 0.878f * ph, 0.105f * pw, 0.105f * pw);
    place (peakQSlider, 0.3785f * pw, -0.0375f * pw + 0.878f * ph, 0.075f * pw, 0.075f * pw);
    place (enrichmentSlider, 0.5625f * pw, -0.0525f * pw + 0.878f * ph, 0.105f * pw, 0.105f * pw);
    place (inputReadout, 0.562f * pw, 0.042f * ph, 0.082f * pw, 0.07f * ph);
    place (outputReadout, 0.648f * pw, 0.042f * ph, 0.082f * pw, 0.07f * ph);

    // The three switches stand in a column right of the enrichment caption; the lowest keeps
    // clear of the resize corner, which covers the window's last 18 pixels even at 75 %.
    lowLatencyButton.setBounds (538, 181, 108, 15);
    keyButton.setBounds (538, 196, 108, 15);
    deltaButton.setBounds (538, 211, 86, 26);
}

void SorvendalAudioProcessorEditor::timerCallback()
{
    pollProcessor();
}

void SorvendalAudioProcessorEditor::pollProcessor()
{
    // A restored state may bring another size.
    if (const float scale = audioProcessor.getEditorScale(); scale != shownScale)
    {
        shownScale = scale;
        const auto size = windowSizeFor (scale);
        setSize (size.x, size.y);
    }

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
    spectralMeter.trackingKey = audioProcessor.isTrackingKey();
    spectralMeter.keyMissing = audioProcessor.isKeyMissing();

    // Only what would look different is drawn again, and only where it changed: a silent
    // input with no knob moving costs nothing but this poll.
    bool anythingShown = false;

    if (spectralMeter.hasNewContent())
    {
        spectralMeter.refresh();
        anythingShown = true;
    }

    // The readouts change ten times a second at most.
    if (pollRateHz != refreshRateHz || tickCount % (refreshRateHz / 10) == 0)
    {
        anythingShown |= showReadout (inputReadout, formatLoudness (audioProcessor.getInputLoudnessAligned()));
        anythingShown |= showReadout (outputReadout, outputReadoutText());
    }

    if (const float level = audioProcessor.getXfadeGain(); level != outputReadout.level)
    {
        outputReadout.level = level;
        outputReadout.repaint();
        anythingShown = true;
    }

    ++tickCount;
    quietPolls = anythingShown ? 0 : quietPolls + 1;
    setPollRate (quietPolls >= quietPollsBeforeIdle ? idleRateHz : refreshRateHz);
}

void SorvendalAudioProcessorEditor::setPollRate (int rateHz)
{
    if (rateHz == pollRateHz)
        return;

    pollRateHz = rateHz;
    startTimerHz (rateHz);
}

bool SorvendalAudioProcessorEditor::showReadout (DigiDisplay& readout, const juce::String& text)
{
    if (readout.text == text)
        return false;

    readout.text = text;
    readout.repaint();
    return true;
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
    // The display shows the veil from the next tick on.
    spectralMeter.bypassed = on;
    outputReadout.text = on ? juce::String ("N/A") : formatLoudness (audioProcessor.getOutputLoudness());
    outputReadout.repaint();

    // A click on an idle window is answered at the full rate.
    quietPolls = 0;
    setPollRate (refreshRateHz);
}

void SorvendalAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &spectralMeter)
        bypassButton.triggerClick();
}
