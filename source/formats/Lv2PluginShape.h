// Compiled into the LV2 target only: what the LV2 bridge's two halves (the build-time
// description in Lv2Manifest.cpp, the run-time port bridge in Lv2PortBridge.cpp) share.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The bridge edits the Turtle text JUCE's client writes, follows its port order, renames its
// descriptors and relies on its activate doing nothing: all of that is JUCE 7.0.5's. Another
// version may differ in any of it without a compile error, so the build stops here until the
// bridge has been checked against it.
#if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
 #error "source/formats/ follows JUCE 7.0.5's LV2 client; check the bridge against this JUCE version and update this test"
#endif

#include <cstdint>
#include <vector>

#include "lv2/core/lv2.h"
#include "lv2/ui/ui.h"

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace lv2bridge
{
/** What the bridge needs to know of the processor's parameters and ports. */
struct ParameterPort
{
    juce::String id, name, propertyUri, symbol;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    bool toggled = false;
};

/** Where the key's (side chain's) audio input ports are.

    JUCE numbers every input channel, the key's included, before the outputs, so the key would
    push every later port up by its channel count, and hosts that keep values or automation by
    port index (Ardour's automation lanes) would apply them to the wrong control. The host sees
    the key's ports after all the others instead, marked as a side chain of the main input; the
    bridge translates the host's indices into JUCE's. */
struct KeyPortLayout
{
    uint32_t mainInputs = 0, keyInputs = 0, outputs = 0;
    uint32_t firstHostPort = 0; // the host's index of the key's first channel: after every other port

    bool isKeyPort (uint32_t hostPort) const noexcept
    {
        return hostPort >= firstHostPort && hostPort < firstHostPort + keyInputs;
    }

    /** JUCE's index of a host port that JUCE handles (audio, sequences, latency, free-wheeling, enabled, key). */
    uint32_t juceIndexFor (uint32_t hostPort) const noexcept
    {
        if (isKeyPort (hostPort))
            return mainInputs + (hostPort - firstHostPort);

        return hostPort < mainInputs ? hostPort : hostPort + keyInputs;
    }

    /** The host's index of a port as JUCE's description numbers it. */
    uint32_t hostIndexFor (uint32_t juceIndex) const noexcept
    {
        if (juceIndex < mainInputs)
            return juceIndex;

        if (juceIndex < mainInputs + keyInputs)
            return firstHostPort + (juceIndex - mainInputs);

        return juceIndex - keyInputs;
    }
};

/** The host's port indices. JUCE's ports come first (main audio inputs, outputs, two sequences,
    latency, free-wheeling, enabled), then the parameters' control ports, then the key. */
struct PluginShape
{
    std::vector<ParameterPort> parameters;
    KeyPortLayout key;
    uint32_t firstControlPort = 0;
    uint32_t sequenceInPort = 0, sequenceOutPort = 0;
};

/** The parameters and port layout of a processor, laid out as JUCE's client lays out its own. */
PluginShape describe (juce::AudioProcessor& processor);

/** Built once per process from a throw-away processor. */
const PluginShape& pluginShape();

/** The extension through which JUCE's build-time helper writes the bundle's Turtle files. */
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

/** Ours: JUCE's files, then the parameters as control ports and the presets' port values. */
const void* turtleRecallFeature();
} // namespace lv2bridge
