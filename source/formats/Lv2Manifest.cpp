// Compiled into the LV2 target only. Runs at build time, never in a host: JUCE's helper
// loads the plug-in once after linking and asks it, through the turtle_recall extension, to
// write the bundle's Turtle files. JUCE 7.0.5's client publishes parameters as patch
// properties only, which hosts that show control ports read as 0; after JUCE has written its
// files, the parameter properties are replaced by control ports with the parameters' own
// names, ranges and defaults, and every preset also lists its port values.

#include "formats/Lv2PluginShape.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <iostream>

namespace lv2bridge
{
namespace
{
struct RecallFeature
{
    int (*doRecall) (const char*);
};

juce::String number (float value)
{
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::String controlPortsTurtle (const PluginShape& shape)
{
    juce::String text;

    for (size_t i = 0; i < shape.parameters.size(); ++i)
    {
        const auto& p = shape.parameters[i];
        text << "\t] , [\n"
                "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                "\t\tlv2:index " << (int) (shape.firstControlPort + i) << " ;\n"
                "\t\tlv2:symbol \"" << p.symbol << "\" ;\n"
                "\t\tlv2:name \"" << p.name << "\" ;\n"
                "\t\tlv2:default " << number (p.defaultValue) << " ;\n"
                "\t\tlv2:minimum " << number (p.minimum) << " ;\n"
                "\t\tlv2:maximum " << number (p.maximum) << " ;\n";

        if (p.toggled)
            text << "\t\tlv2:portProperty lv2:toggled ;\n";
    }

    return text;
}

/** Renumbers JUCE's ports in `portList` (its port descriptions, "\t] , [\n" between them) for
    the host and takes the key's out of it, into `keyPorts`, marked as side-chain inputs with
    their own symbols, to follow every other port (see KeyPortLayout). */
juce::Result moveKeyPortsLast (juce::String& portList, const KeyPortLayout& layout, juce::String& keyPorts)
{
    const juce::String separator = "\t] , [\n";
    juce::StringArray kept;
    keyPorts.clear();

    for (auto remaining = portList; remaining.isNotEmpty();)
    {
        const auto end = remaining.indexOf (separator);
        auto port = end < 0 ? remaining : remaining.substring (0, end + separator.length());
        remaining = end < 0 ? juce::String() : remaining.substring (end + separator.length());

        const auto indexAt = port.indexOf ("lv2:index ");
        if (indexAt < 0)
            return juce::Result::fail ("a port without an index");

        const auto juceIndex = (uint32_t) port.substring (indexAt + 10).getIntValue();
        const auto hostIndex = layout.hostIndexFor (juceIndex);
        port = port.replace ("lv2:index " + juce::String (juceIndex) + " ;", "lv2:index " + juce::String (hostIndex) + " ;");

        if (! layout.isKeyPort (hostIndex))
        {
            kept.add (port);
            continue;
        }

        const auto channel = juce::String (juceIndex - layout.mainInputs + 1);
        const auto audioChannel = juce::String (juceIndex + 1);
        const juce::String optional = "lv2:portProperty lv2:connectionOptional ;";

        if (port.indexOf (optional) < 0)
            return juce::Result::fail ("the key's port " + audioChannel + " is not optional");

        port = port.replace ("\"audio_in_" + audioChannel + "\"", "\"key_in_" + channel + "\"")
                   .replace ("\"Audio In " + audioChannel + "\"", "\"Key In " + channel + "\"")
                   .replace (optional, "lv2:portProperty lv2:connectionOptional , lv2:isSideChain ;");
        keyPorts << "\t] , [\n" << port.upToLastOccurrenceOf (separator, false, false);
    }

    portList = kept.joinIntoString ({});
    return juce::Result::ok();
}

/** Marks the key's port group (JUCE's second input group) as the main input's side chain. */
juce::Result markKeyGroupAsSideChain (juce::String& text)
{
    const juce::String keyGroupSymbol = "\tlv2:symbol \"input_group_2\" .";

    if (text.indexOf (keyGroupSymbol) < 0)
        return juce::Result::fail ("no key port group");

    text = text.replace (keyGroupSymbol, "\tpg:sideChainOf plug:input_group_1 ;\n" + keyGroupSymbol);
    return juce::Result::ok();
}

/** Removes from `text` every span that starts with `start` and ends with the first `end` after it. */
bool eraseSpans (juce::String& text, const juce::String& start, const juce::String& end)
{
    auto found = false;

    for (auto from = text.indexOf (start); from >= 0; from = text.indexOf (start))
    {
        const auto to = text.indexOf (from, end);

        if (to < 0)
            return false;

        text = text.substring (0, from) + text.substring (to + end.length());
        found = true;
    }

    return found;
}

juce::Result rewriteDsp (const juce::File& file, const PluginShape& shape)
{
    auto text = file.loadFileAsString();

    for (const auto& p : shape.parameters)
        if (! eraseSpans (text, "plug:" + juce::URL::addEscapeChars (p.id, true) + "\n\ta lv2:Parameter ;", " .\n\n"))
            return juce::Result::fail ("no property for " + p.id + " in " + file.getFullPathName());

    eraseSpans (text, "\tpatch:writable", " ;\n");
    eraseSpans (text, "\tpatch:readable", " ;\n");

    // JUCE writes the company e-mail as a relative IRI, which hosts resolve to a file.
    text = text.replace ("foaf:mbox <" + juce::String (JucePlugin_ManufacturerEmail) + ">",
                         "foaf:mbox <mailto:" + juce::String (JucePlugin_ManufacturerEmail) + ">");

    // JUCE's ports, renumbered for the host, then the parameters' control ports, then the key's.
    const juce::String portListStart = "\tlv2:port [\n";
    const juce::String lastPortEnd = "\t] ;\n\topts:supportedOption";
    const auto listFrom = text.indexOf (portListStart);
    const auto listTo = text.indexOf (lastPortEnd);

    if (listFrom < 0 || listTo < listFrom)
        return juce::Result::fail ("no port list in " + file.getFullPathName());

    auto ports = text.substring (listFrom + portListStart.length(), listTo);
    juce::String keyPorts;

    if (shape.key.keyInputs > 0)
        for (const auto& result : { moveKeyPortsLast (ports, shape.key, keyPorts), markKeyGroupAsSideChain (text) })
            if (result.failed())
                return juce::Result::fail (result.getErrorMessage() + " in " + file.getFullPathName());

    const auto header = text.substring (0, text.indexOf (portListStart) + portListStart.length());
    const auto footer = text.substring (text.indexOf (lastPortEnd));
    text = header + ports + controlPortsTurtle (shape) + keyPorts + footer;
    return file.replaceWithText (text) ? juce::Result::ok() : juce::Result::fail ("cannot write " + file.getFullPathName());
}

juce::Result rewriteManifest (const juce::File& file, juce::AudioProcessor& processor, const PluginShape& shape)
{
    auto text = file.loadFileAsString();

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        const auto programState = juce::String ("\tstate:state [ <") + JucePlugin_LV2URI + ":Program> \"" + juce::String (program)
                                  + "\"^^xsd:int ; ]";

        if (text.indexOf (programState + " .\n") < 0)
            return juce::Result::fail ("no preset for program " + juce::String (program) + " in " + file.getFullPathName());

        juce::String ports;
        const auto parameters = processor.getParameters();

        for (size_t i = 0; i < shape.parameters.size() && (int) i < parameters.size(); ++i)
        {
            // A preset sets the knobs only: the switches (bypass, listen to change and any
            // other on/off control) stay as the user left them.
            if (shape.parameters[i].toggled)
                continue;

            auto* parameter = parameters[(int) i];
            const auto value = dynamic_cast<juce::RangedAudioParameter*> (parameter) != nullptr
                                 ? static_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue())
                                 : parameter->getValue();
            ports << (ports.isEmpty() ? "\tlv2:port [\n" : "\t] , [\n")
                  << "\t\tlv2:symbol \"" << shape.parameters[i].symbol << "\" ;\n"
                  << "\t\tpset:value " << number (value) << " ;\n";
        }

        text = text.replace (programState + " .\n", programState + " ;\n" + ports + "\t] .\n");
    }

    return file.replaceWithText (text) ? juce::Result::ok() : juce::Result::fail ("cannot write " + file.getFullPathName());
}

int recallWithControlPorts (const char* libraryPath)
{
    const auto* juceRecall = static_cast<const RecallFeature*> (juceLv2Descriptor (0)->extension_data (turtleRecallUri));

    if (juceRecall == nullptr || juceRecall->doRecall (libraryPath) != 0)
        return 1;

    const juce::ScopedJuceInitialiser_GUI initialiser;
    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
    processor->enableAllBuses();
    const auto shape = describe (*processor);

    const juce::String pathString (juce::CharPointer_UTF8 { libraryPath });
    const auto library = juce::File::isAbsolutePath (pathString) ? juce::File (pathString)
                                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (pathString);

    for (const auto& result : { rewriteDsp (library.getSiblingFile ("dsp.ttl"), shape),
                                rewriteManifest (library.getSiblingFile ("manifest.ttl"), *processor, shape) })
    {
        if (result.failed())
        {
            std::cerr << result.getErrorMessage() << std::endl;
            return 1;
        }
    }

    return 0;
}
} // namespace

const void* turtleRecallFeature()
{
    static const RecallFeature recall { recallWithControlPorts };
    return &recall;
}
} // namespace lv2bridge
