#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorvendalAudioProcessor;

/** The plug-in window. */
class SorvendalAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit SorvendalAudioProcessorEditor (SorvendalAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvendalAudioProcessorEditor)
};
