#include "PluginSettings.h"

#include "processor/ParameterIds.h"

namespace
{
juce::RangedAudioParameter& parameterOf (SorvendalAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

juce::String plainNumber (float value)
{
    // Trims "18.0" to "18" but keeps "2.8".
    auto text = juce::String (value, 2);
    return text.contains (".") ? text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : text;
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
        const auto found = values.find (option.parameterId);
        if (found == values.end())
            continue;

        const auto range = parameterOf (processor, option.parameterId).getNormalisableRange();
        if (found->second < range.start || found->second > range.end)
            return juce::Result::fail (juce::String (option.flag) + " " + plainNumber (found->second)
                                       + " is out of range: " + plainNumber (range.start) + " to "
                                       + plainNumber (range.end));
    }

    return juce::Result::ok();
}

void PluginSettings::apply (const std::map<juce::String, float>& values, SorvendalAudioProcessor& processor)
{
    for (const auto& [id, value] : values)
    {
        auto& parameter = parameterOf (processor, id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }
}

juce::String PluginSettings::describe (const ValueOption& option)
{
    SorvendalAudioProcessor processor;
    auto& parameter = parameterOf (processor, option.parameterId);
    const auto range = parameter.getNormalisableRange();

    return parameter.getName (64) + ", " + plainNumber (range.start) + " to " + plainNumber (range.end)
           + " (default " + parameter.getCurrentValueAsText() + ")";
}

std::map<juce::String, float> PluginSettings::readBack (SorvendalAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (auto* id : { ParameterIds::depth, ParameterIds::peakQ, ParameterIds::enrichment, ParameterIds::bypass })
        values[id] = processor.valueTreeState.getRawParameterValue (id)->load();

    return values;
}
