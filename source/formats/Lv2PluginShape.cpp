// Compiled into the LV2 target only.

#include "formats/Lv2PluginShape.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace lv2bridge
{
namespace
{
// Describes a processor's parameters and port layout as the LV2 bridge numbers them. describe
// takes the parameters in the processor's order, and a parameter's position in the vector fixes
// its control port: for stereo in and out with 10 parameters, the sequences are ports 4 and 5, the
// controls are 9 to 18, and the key starts at 19. symbolFor makes a symbol from letters and digits
// only, so "gain-1" becomes "gain_1", "3band" becomes "p3band" and an empty id becomes "p".
// pluginShape builds the shape once from a processor with every bus enabled.
juce::String symbolFor (const juce::String& id)
{
    juce::String symbol;

    for (auto c : id)
        symbol << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("_"));

    return symbol.isEmpty() || juce::CharacterFunctions::isDigit (symbol[0]) ? "p" + symbol : symbol;
}

} // namespace

PluginShape describe (juce::AudioProcessor& processor)
{
    PluginShape shape;

    for (auto* parameter : processor.getParameters())
    {
        ParameterPort port;
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without an ID is named by its index as text.
        port.id = withId != nullptr ? withId->getParameterID() : juce::String (parameter->getParameterIndex());
        port.name = parameter->getName (1024);
        port.propertyUri = juce::String (JucePlugin_LV2URI) + ":" + juce::URL::addEscapeChars (port.id, true);
        port.symbol = symbolFor (port.id);
        port.toggled = parameter->isBoolean();

        // A parameter that is not ranged keeps the range 0 to 1 and its normalised default.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            port.minimum = ranged->getNormalisableRange().start;
            port.maximum = ranged->getNormalisableRange().end;
            port.defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
        }
        else
        {
            port.defaultValue = parameter->getDefaultValue();
        }

        shape.parameters.push_back (port);
    }

    shape.key.mainInputs = (uint32_t) processor.getChannelCountOfBus (true, 0);
    // Every input channel beyond main bus 0 counts as the key's; 2 main plus 2 key channels gives
    // 2.
    shape.key.keyInputs = (uint32_t) (processor.getTotalNumInputChannels() - processor.getChannelCountOfBus (true, 0));
    shape.key.outputs = (uint32_t) processor.getTotalNumOutputChannels();

    const auto audioPorts = shape.key.mainInputs + shape.key.outputs;
    shape.sequenceInPort = audioPorts;
    shape.sequenceOutPort = audioPorts + 1;
    // The +5 skips the two sequence ports, then latency, free-wheeling and enabled.
    shape.firstControlPort = audioPorts + 5;
    shape.key.firstHostPort = shape.firstControlPort + (uint32_t) shape.parameters.size();
    return shape;
}

const PluginShape& pluginShape()
{
    // A static local is initialised only once, even with concurrent callers. The processor and the
    // initialiser last only as long as the lambda.
    static const PluginShape shape = []
    {
        const juce::ScopedJuceInitialiser_GUI initialiser;
        auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
        processor->enableAllBuses();
        return describe (*processor);
    }();

    return shape;
}
} // namespace lv2bridge
