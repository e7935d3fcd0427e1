#pragma once

#include "processor/PluginProcessor.h"

#include <map>

/** The plug-in's parameters as the renderer's options name them.

    Ranges, defaults and value texts are read from a live processor, so the command
    line always agrees with what a host shows.
*/
class PluginSettings
{
public:
    struct ValueOption
    {
        const char* flag;
        const char* valueName;
        const char* parameterId;
    };

    /** --depth, --q and --enrichment, in the order the host lists the parameters. */
    static const std::vector<ValueOption>& getValueOptions();

    /** Fails with a one-line message when a value lies outside its parameter's range. */
    static juce::Result check (const std::map<juce::String, float>& values);

    /** Sets each value the way a host does, through the parameter's normalised range. */
    static void apply (const std::map<juce::String, float>& values, SorvendalAudioProcessor& processor);

    /** "Anti-masking, 0.0dB to 18.0dB (default 2.8dB)" for the usage text. */
    static juce::String describe (const ValueOption& option);

    /** The values actually in effect, keyed by parameter ID, for the report. */
    static std::map<juce::String, float> readBack (SorvendalAudioProcessor& processor);
};
