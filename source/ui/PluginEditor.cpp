#include "ui/PluginEditor.h"

#include "processor/PluginProcessor.h"

SorvendalAudioProcessorEditor::SorvendalAudioProcessorEditor (SorvendalAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (650, 240);
}

void SorvendalAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
