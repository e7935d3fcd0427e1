#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The plug-in's own bytes inside what a host wrapper saves: the VST3 host keeps them
    base64-coded in an XML element, the LV2 host as a string literal in its Turtle.
    Lets the validator hand damaged data to the plug-in itself, past the wrapper's
    own parsing, which would otherwise reject most garbage before the plug-in saw it. */
class PluginStateChunk
{
public:
    static std::optional<juce::MemoryBlock> extract (const juce::String& formatName, const juce::MemoryBlock& saved);
    static std::optional<juce::MemoryBlock> replace (const juce::String& formatName, const juce::MemoryBlock& saved,
                                                     const juce::MemoryBlock& newChunk);

    /** An LV2 host's state with one control port's saved value changed; the state itself
        when it holds no such port (LV2 hosts restore port values after the plug-in's data,
        so the two must agree for an edit to show). */
    static juce::MemoryBlock withLv2PortValue (const juce::MemoryBlock& saved, const juce::String& symbol, double value);

private:
    static constexpr const char* lv2Marker = "StateString> \"";
};
