#include "processor/PluginProcessor.h"

#include <cmath>
#include <optional>

namespace
{
// 1: Depth, PeakQ, enrichment, bypass; 2: delta and the current program's name;
// 3: lowLatency and keyInput.
constexpr int stateVersion = 3;
const juce::Identifier stateTag { "SorvendalState" };
const juce::Identifier versionAttribute { "version" };
const juce::Identifier programAttribute { "program" };
// Optional in every version: the editor's size. States without it open the editor at its default size.
const juce::Identifier editorScaleAttribute { "editorScale" };

/** A plain decimal number in an attribute, or nothing. */
std::optional<double> numberIn (const juce::XmlElement& element, const juce::Identifier& attribute)
{
    const auto text = element.getStringAttribute (attribute).trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        return {};

    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

juce::String withOneDecimal (float value)
{
    return juce::String ((double) value, 1);
}

std::function<juce::String (float, int)> textFor (ValueText text)
{
    switch (text)
    {
        case ValueText::decibels:   return [] (float v, int) { return withOneDecimal (v) + "dB"; };
        case ValueText::oneDecimal: return [] (float v, int) { return withOneDecimal (v); };
        // Zero decimals asks for the standard library's default notation: whole values print bare.
        case ValueText::percent:    return [] (float v, int) { return juce::String ((double) v, 0) + "%"; };
        case ValueText::toggle:     break;
    }

    return {};
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    // The version hint is the state version that brought the parameter: Audio Unit hosts use
    // it to keep automation and saved values when a later version adds parameters.
    const juce::ParameterID id { spec.id, spec.firstStateVersion };

    if (spec.text == ValueText::toggle)
        return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue >= 0.5f,
                                                           juce::AudioParameterBoolAttributes().withAutomatable (spec.automatable));

    return std::make_unique<juce::AudioParameterFloat> (
        id, spec.name, juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.interval, spec.skew), spec.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (textFor (spec.text)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SorvendalAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : ParameterTable::entries)
        layout.add (makeParameter (spec));

    return layout;
}

juce::RangedAudioParameter& SorvendalAudioProcessor::parameterAt (ParameterTable::Index index) const noexcept
{
    // The layout adds the table's entries in order, so a parameter's index is its table index.
    return *static_cast<juce::RangedAudioParameter*> (getParameters().getUnchecked (index));
}

float SorvendalAudioProcessor::parameterValue (ParameterTable::Index index) const noexcept
{
    // The value tree state's reading, so every reader sees the same denormalised value.
    return valueTreeState.getRawParameterValue (ParameterTable::spec (index).id)->load();
}

void SorvendalAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    if (juce::isPositiveAndBelow (parameterIndex, (int) ParameterTable::count))
    {
        // Denormalised from the parameter's stored value, as the value tree state does.
        const auto index = (ParameterTable::Index) parameterIndex;
        const auto& parameter = parameterAt (index);
        parameters.apply (index, parameter.convertFrom0to1 (parameter.getValue()));

        // The host hears of the new latency from the message thread; from any other the timer tells it.
        if (index == ParameterTable::lowLatency && juce::MessageManager::existsAndIsCurrentThread())
            reportLatencyOfRequestedMode();
    }
}

void SorvendalAudioProcessor::readAllParameters()
{
    parameters.parameterResyncPending.store (1, std::memory_order_relaxed);

    for (int i = 0; i < ParameterTable::count; ++i)
        parameters.apply ((ParameterTable::Index) i, parameterValue ((ParameterTable::Index) i));
}

//==============================================================================
// Factory presets set the sound controls through the host-visible parameters, so the host's
// controls, automation and undo follow.

void SorvendalAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, FactoryPresets::count))
        return;

    currentProgram.store (index, std::memory_order_relaxed);

    const auto& preset = FactoryPresets::all[(size_t) index];
    const std::pair<ParameterTable::Index, float> values[] = { { ParameterTable::depth, preset.depthDb },
                                                               { ParameterTable::peakQ, preset.peakQ },
                                                               { ParameterTable::enrichment, preset.enrichmentPercent } };
    for (const auto& [parameterIndex, value] : values)
    {
        auto& parameter = parameterAt (parameterIndex);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        parameter.endChangeGesture();
    }
}

const juce::String SorvendalAudioProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, FactoryPresets::count) ? juce::String (FactoryPresets::all[(size_t) index].name)
                                                                    : juce::String();
}

void SorvendalAudioProcessor::setEditorScale (float scale) noexcept
{
    if (std::isfinite (scale))
        editorScale.store (juce::jlimit (minimumEditorScale, maximumEditorScale, scale), std::memory_order_relaxed);
}

//==============================================================================
// Saved state: the parameter values under a format version. Anything that is not exactly such
// a state (garbage, truncated data, another plug-in's state, a future version, a missing or
// out-of-range value) is ignored as a whole. A parameter newer than the state's version takes
// its default.

void SorvendalAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);
    state.setAttribute (versionAttribute, stateVersion);

    for (int i = 0; i < ParameterTable::count; ++i)
        state.setAttribute (ParameterTable::entries[(size_t) i].id, (double) parameterValue ((ParameterTable::Index) i));

    state.setAttribute (programAttribute, getProgramName (getCurrentProgram()));
    state.setAttribute (editorScaleAttribute, (double) getEditorScale());

    copyXmlToBinary (state, destData);
}

void SorvendalAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto state = getXmlFromBinary (data, sizeInBytes);
    if (state == nullptr || ! state->hasTagName (stateTag))
        return;

    const int version = state->getIntAttribute (versionAttribute, -1);
    if (version < 1 || version > stateVersion)
        return;

    std::array<float, ParameterTable::count> restored {};

    for (int i = 0; i < ParameterTable::count; ++i)
    {
        const auto index = (ParameterTable::Index) i;
        const auto& spec = ParameterTable::spec (index);

        if (spec.firstStateVersion > version)
        {
            restored[(size_t) i] = spec.defaultValue;
            continue;
        }

        if (! state->hasAttribute (spec.id))
            return;

        const auto number = numberIn (*state, spec.id);
        if (! number.has_value())
            return;

        const auto value = (float) *number;
        if (! std::isfinite (value) || value < spec.minimum || value > spec.maximum)
            return;

        restored[(size_t) i] = value;
    }

    // The program is only a name here: the values restored are the ones saved, tweaks included.
    // A name no longer among the presets, or none (older states), leaves "Default" current.
    int program = 0;
    for (int i = 0; i < FactoryPresets::count; ++i)
        if (state->getStringAttribute (programAttribute) == FactoryPresets::all[(size_t) i].name)
            program = i;

    currentProgram.store (program, std::memory_order_relaxed);

    // The window's size is no reason to refuse a state: states from before it open at the
    // default size, and a damaged size (not a number, or out of range) keeps the window as it is.
    if (! state->hasAttribute (editorScaleAttribute))
        editorScale.store (defaultEditorScale, std::memory_order_relaxed);
    else if (const auto scale = numberIn (*state, editorScaleAttribute);
             scale.has_value() && *scale >= minimumEditorScale && *scale <= maximumEditorScale)
        editorScale.store ((float) *scale, std::memory_order_relaxed);

    for (int i = 0; i < ParameterTable::count; ++i)
    {
        auto& parameter = parameterAt ((ParameterTable::Index) i);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (restored[(size_t) i]));
    }
}
