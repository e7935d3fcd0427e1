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

struct PluginShape
{
    std::vector<ParameterPort> parameters;
    uint32_t firstControlPort = 0; // JUCE's ports come first: audio, two sequences, latency, free-wheeling, enabled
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
