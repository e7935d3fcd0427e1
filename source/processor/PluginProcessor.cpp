#include "processor/PluginProcessor.h"

#include "ui/PluginEditor.h"

SorvendalAudioProcessor::SorvendalAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    for (auto* id : { ParameterIds::depth, ParameterIds::peakQ, ParameterIds::bypass, ParameterIds::enrichment })
        valueTreeState.addParameterListener (id, this);
}

SorvendalAudioProcessor::~SorvendalAudioProcessor()
{
    for (auto* id : { ParameterIds::depth, ParameterIds::peakQ, ParameterIds::bypass, ParameterIds::enrichment })
        valueTreeState.removeParameterListener (id, this);
}

bool SorvendalAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Compared by channel set, not by count: one discrete channel is not mono.
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void SorvendalAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    const int outputChannels = getBus (false, 0) != nullptr ? getBus (false, 0)->getNumberOfChannels() : 0;

    if (outputChannels != numChannels || newSampleRate != sampleRate || samplesPerBlock != maximumBlockSize)
        configurationChanged = 1;

    sampleRate = newSampleRate;
    maximumBlockSize = samplesPerBlock;
    numChannels = outputChannels;

    // Hosts re-prepare often with nothing changed; that must cost nothing and keep every state.
    if (prepared != 0 && configurationChanged == 0)
        return;

    readAllParameters();

    tracker.prepare (sampleRate);
    published.binLayoutChanged.store (1, std::memory_order_relaxed);
    curves.prepare (sampleRate * 2.0);

    setLatencySamples (0);

    prepared = 1;
    configurationChanged = 0;
}

void SorvendalAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (prepared == 0 || buffer.getNumSamples() == 0)
        return;

    if (parametersInitialised == 0)
    {
        readAllParameters();
        parametersInitialised = 1;
    }
}

juce::AudioProcessorEditor* SorvendalAudioProcessor::createEditor()
{
    return new SorvendalAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvendalAudioProcessor();
}
