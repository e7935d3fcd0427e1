/*
 * Ties the renderer's value options to the processor's parameters, using plain values in parameter
 * units keyed by parameter ID throughout. check and describe each build a throwaway processor only
 * to read ranges, names and defaults. apply and readBack work on the processor being rendered.
 * Conversion to the normalised 0..1 form happens only in apply.
 */
#include "PluginSettings.h"

#include "processor/ParameterIds.h"

namespace
{
juce::RangedAudioParameter& parameterOf (SorvendalAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    // Every ID passed here is expected to name a parameter of the processor's value tree.
    jassert (parameter != nullptr);
    return *parameter;
}

juce::String plainNumber (float value)
{
    // Trims "18.50" to "18.5" and "19.00" to "19".
    auto text = juce::String (value, 2);
    return text.contains (".") ? text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : text;
}

/** "0.0dB to 18.0dB": the range in the parameter's own value texts, as a host shows it. */
juce::String rangeText (juce::RangedAudioParameter& parameter)
{
    // Normalised 0 and 1 are the two ends of the range, so both ends come out in the parameter's
    // own value text.
    return parameter.getText (0.0f, 64) + " to " + parameter.getText (1.0f, 64);
}
} // namespace

const std::vector<PluginSettings::ValueOption>& PluginSettings::getValueOptions()
{
    static const std::vector<ValueOption> options {
        { "--depth", "DB", ParameterIds::depth },
        { "--q", "Q", ParameterIds::peakQ },
        { "--enrichment", "PERCENT", ParameterIds::enrichment },
    };
    return options;
}

juce::Result PluginSettings::check (const std::map<juce::String, float>& values)
{
    SorvendalAudioProcessor processor;

    for (const auto& option : getValueOptions())
    {
        // Only the IDs of the value options are checked; any other key in values is ignored here.
        const auto found = values.find (option.parameterId);
        if (found == values.end())
            continue;

        auto& parameter = parameterOf (processor, option.parameterId);
        const auto range = parameter.getNormalisableRange();
        // The comparison is in plain units against the range's ends, before any conversion to
        // 0..1.
        if (found->second < range.start || found->second > range.end)
            return juce::Result::fail (juce::String (option.flag) + " " + plainNumber (found->second)
                                       + " is out of range: " + rangeText (parameter));
    }

    return juce::Result::ok();
}

void PluginSettings::apply (const std::map<juce::String, float>& values, SorvendalAudioProcessor& processor)
{
    for (const auto& [id, value] : values)
    {
        auto& parameter = parameterOf (processor, id);
        // The value is converted first because setValueNotifyingHost takes a normalised value.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }
}

juce::String PluginSettings::describe (const ValueOption& option)
{
    // A freshly built processor, so getCurrentValueAsText gives the parameter's default.
    SorvendalAudioProcessor processor;
    auto& parameter = parameterOf (processor, option.parameterId);
    return parameter.getName (64) + ", " + rangeText (parameter) + " (default " + parameter.getCurrentValueAsText() + ")";
}

std::map<juce::String, float> PluginSettings::readBack (SorvendalAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (const auto& spec : ParameterTable::entries)
        values[spec.id] = processor.valueTreeState.getRawParameterValue (spec.id)->load();

    return values;
}
