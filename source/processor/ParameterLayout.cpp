#include "processor/PluginProcessor.h"

namespace
{
constexpr int stateVersion = 1;
const juce::Identifier stateTag { "SorvendalState" };
const juce::Identifier versionAttribute { "version" };

juce::String withOneDecimal (float value)
{
    return juce::String ((double) value, 1);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SorvendalAudioProcessor::createParameterLayout()
{
    using juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::depth, 0 }, "Anti-masking",
        juce::NormalisableRange<float> (0.0f, 18.0f, 0.1f, 0.6f), 2.8f,
        AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return withOneDecimal (v) + "dB"; })));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::peakQ, 0 }, "Q",
        juce::NormalisableRange<float> (36.0f, 100.0f, 0.1f, 0.6f), 67.0f,
        AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return withOneDecimal (v); })));

    // Zero decimals asks for the standard library's default notation: whole values print bare.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::enrichment, 0 }, "Harmonic enrichment",
        juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f, 1.0f), 42.0f,
        AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return juce::String ((double) v, 0) + "%"; })));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, 0 }, "Bypass", false));

    return layout;
}

void SorvendalAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    parameters.apply (parameterID, newValue);
}

void SorvendalAudioProcessor::readAllParameters()
{
    parameters.parameterResyncPending.store (1, std::memory_order_relaxed);

    for (auto* id : { ParameterIds::depth, ParameterIds::peakQ, ParameterIds::enrichment, ParameterIds::bypass })
        parameters.apply (id, valueTreeState.getRawParameterValue (id)->load());
}

//==============================================================================
// Saved state: the four parameter values under a format version. Anything that is not
// exactly such a state (garbage, truncated data, another plug-in's state, a future
// version, a missing or out-of-range value) is ignored as a whole.

void SorvendalAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);
    state.setAttribute (versionAttribute, stateVersion);

    for (auto* id : { ParameterIds::depth, ParameterIds::peakQ, ParameterIds::enrichment, ParameterIds::bypass })
        state.setAttribute (id, (double) valueTreeState.getRawParameterValue (id)->load());

    copyXmlToBinary (state, destData);
}

void SorvendalAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr || ! state->hasTagName (stateTag) || state->getIntAttribute (versionAttribute, -1) != stateVersion)
        return;

    struct Restored { juce::RangedAudioParameter* parameter; float value; };
    std::array<Restored, 4> restored {};
    size_t count = 0;

    for (auto* id : { ParameterIds::depth, ParameterIds::peakQ, ParameterIds::enrichment, ParameterIds::bypass })
    {
        auto* parameter = valueTreeState.getParameter (id);

        if (parameter == nullptr || ! state->hasAttribute (id))
            return;

        const auto text = state->getStringAttribute (id).trim();
        if (! text.containsOnly ("0123456789.-+eE") || text.isEmpty())
            return;

        const auto value = (float) text.getDoubleValue();
        const auto range = parameter->getNormalisableRange();

        if (! std::isfinite (value) || value < range.start || value > range.end)
            return;

        restored[count++] = { parameter, value };
    }

    for (auto& r : restored)
        r.parameter->setValueNotifyingHost (r.parameter->convertTo0to1 (r.value));
}
