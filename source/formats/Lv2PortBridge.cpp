// Compiled into the LV2 target only.
//
// JUCE 7.0.5's LV2 client publishes parameters as patch properties and nothing else: it never
// announces their values (no reply to patch:Get, no patch:Set until something changes), and
// hosts that show control ports (jalv's console, Ardour's generic controls and automation
// lanes) read 0 for every one of them after loading and after a session reload. This file puts
// its own descriptors in front of JUCE's (renamed at compile time) and gives every parameter
// an ordinary control input port instead:
//
//   - the description: after JUCE writes its Turtle files, the parameter properties are
//     replaced by control ports with the parameters' own names, ranges and defaults, and every
//     preset also lists its port values;
//   - the audio thread: a port value the host changed reaches the processor as the patch:Set
//     that JUCE's client understands, merged in front of the host's own events;
//   - the other way: a change made inside the plug-in (the editor, a restored state, a
//     program) leaves JUCE's client as a patch:Set on its output; the bridge remembers it, so a
//     stale port does not undo it, and the UI writes it to the host's port so the host shows it.
//
// The host's handle is the bridge's; JUCE's UI and state code get JUCE's own handle.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/state/state.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace
{
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct RecallFeature
{
    int (*doRecall) (const char*);
};

/** What the bridge needs to know of the processor's parameters and ports. */
struct ParameterPort
{
    juce::String id, name, propertyUri, symbol;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    bool toggled = false;
};

//==============================================================================
// The key (side-chain) ports.
//
// JUCE numbers every input channel, the key's included, before the outputs, so the key would
// push every later port up by its channel count, and hosts that keep values or automation by
// port index (Ardour's automation lanes) would apply them to the wrong control. The host sees
// the key's ports after all the others instead, marked as a side chain of the main input; the
// bridge translates the host's indices into JUCE's.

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

/** Renumbers JUCE's ports in `portList` (its port descriptions, "\t] , [\n" between them) for
    the host and takes the key's out of it, into `keyPorts`, marked as side-chain inputs with
    their own symbols, to follow every other port. */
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

//==============================================================================

struct PluginShape
{
    std::vector<ParameterPort> parameters;
    KeyPortLayout key;
    // Host indices. JUCE's ports come first (audio, two sequences, latency, free-wheeling,
    // enabled), then the parameters' control ports, then the key.
    uint32_t firstControlPort = 0;
    uint32_t sequenceInPort = 0, sequenceOutPort = 0;
};

juce::String symbolFor (const juce::String& id)
{
    juce::String symbol;

    for (auto c : id)
        symbol << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("_"));

    return symbol.isEmpty() || juce::CharacterFunctions::isDigit (symbol[0]) ? "p" + symbol : symbol;
}

PluginShape describe (juce::AudioProcessor& processor)
{
    PluginShape shape;

    for (auto* parameter : processor.getParameters())
    {
        ParameterPort port;
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        port.id = withId != nullptr ? withId->getParameterID() : juce::String (parameter->getParameterIndex());
        port.name = parameter->getName (1024);
        port.propertyUri = juce::String (JucePlugin_LV2URI) + ":" + juce::URL::addEscapeChars (port.id, true);
        port.symbol = symbolFor (port.id);
        port.toggled = parameter->isBoolean();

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
    shape.key.keyInputs = (uint32_t) (processor.getTotalNumInputChannels() - processor.getChannelCountOfBus (true, 0));
    shape.key.outputs = (uint32_t) processor.getTotalNumOutputChannels();

    const auto audioPorts = shape.key.mainInputs + shape.key.outputs;
    shape.sequenceInPort = audioPorts;
    shape.sequenceOutPort = audioPorts + 1;
    shape.firstControlPort = audioPorts + 5;
    shape.key.firstHostPort = shape.firstControlPort + (uint32_t) shape.parameters.size();
    return shape;
}

/** Built once per process from a throw-away processor, laid out as JUCE's client lays out its own. */
const PluginShape& pluginShape()
{
    static const PluginShape shape = []
    {
        const juce::ScopedJuceInitialiser_GUI initialiser;
        auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
        processor->enableAllBuses();
        return describe (*processor);
    }();

    return shape;
}

//==============================================================================
// The description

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
            auto* parameter = parameters[(int) i];
            const auto value = dynamic_cast<juce::RangedAudioParameter*> (parameter) != nullptr
                                 ? static_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue())
                                 : parameter->getValue();
            ports << (i == 0 ? "\tlv2:port [\n" : "\t] , [\n")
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

//==============================================================================
// The plug-in

struct Uris
{
    explicit Uris (const LV2_URID_Map& map)
        : atomFloat (map.map (map.handle, LV2_ATOM__Float)),
          atomObject (map.map (map.handle, LV2_ATOM__Object)),
          atomUrid (map.map (map.handle, LV2_ATOM__URID)),
          patchSet (map.map (map.handle, LV2_PATCH__Set)),
          patchProperty (map.map (map.handle, LV2_PATCH__property)),
          patchValue (map.map (map.handle, LV2_PATCH__value))
    {
    }

    LV2_URID atomFloat, atomObject, atomUrid, patchSet, patchProperty, patchValue;
};

class Lv2PortBridge
{
public:
    Lv2PortBridge (LV2_Handle juceHandle, const LV2_URID_Map& map, const PluginShape& s, uint32_t maxBlockLength)
        : juce (juceHandle),
          shape (s),
          uris (map),
          controls (s.parameters.size(), nullptr),
          lastSent (s.parameters.size(), std::nanf ("")),
          pending (s.parameters.size()),
          pluginValues (new std::atomic<float>[s.parameters.size()]),
          pluginChanged (new std::atomic<bool>[s.parameters.size()]),
          merged (mergedCapacity / sizeof (uint64_t)),
          silentKey (maxBlockLength, 0.0f)
    {
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));

        for (const auto& p : s.parameters)
            propertyUrids.push_back (map.map (map.handle, p.propertyUri.toRawUTF8()));

        for (size_t i = 0; i < s.parameters.size(); ++i)
        {
            pluginValues[i].store (0.0f);
            pluginChanged[i].store (false);
        }
    }

    LV2_Handle getJuceHandle() const noexcept { return juce; }
    const PluginShape& getShape() const noexcept { return shape; }

    void connect (const LV2_Descriptor& inner, uint32_t port, void* data)
    {
        if (port >= shape.firstControlPort && port < shape.firstControlPort + shape.parameters.size())
        {
            controls[port - shape.firstControlPort] = static_cast<const float*> (data);
            return;
        }

        if (port == shape.sequenceInPort)
            hostIn = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == shape.sequenceOutPort)
            hostOut = static_cast<const LV2_Atom_Sequence*> (data);

        // The key's ports are optional, and JUCE's client reads every input it has: one the
        // host leaves unconnected reads silence.
        if (shape.key.isKeyPort (port) && data == nullptr)
            data = silentKey.data();

        inner.connect_port (juce, shape.key.juceIndexFor (port), data);
    }

    /** Before the host connects anything, the key's ports read silence. */
    void connectSilentKey (const LV2_Descriptor& inner)
    {
        for (uint32_t c = 0; c < shape.key.keyInputs; ++c)
            connect (inner, shape.key.firstHostPort + c, nullptr);
    }

    void run (const LV2_Descriptor& inner, uint32_t frames)
    {
        const auto* input = mergeChangedPorts();
        inner.connect_port (juce, shape.key.juceIndexFor (shape.sequenceInPort), const_cast<LV2_Atom_Sequence*> (input));
        inner.run (juce, frames);
        readPluginChanges();
    }

    /** For the UI thread: hands every change made inside the plug-in to `write` once. */
    template <typename Write>
    void takePluginChanges (Write&& write)
    {
        for (size_t i = 0; i < shape.parameters.size(); ++i)
            if (pluginChanged[i].exchange (false))
                write ((uint32_t) (shape.firstControlPort + i), pluginValues[i].load());
    }

private:
    static constexpr size_t mergedCapacity = 65536;

    const LV2_Atom_Sequence* mergeChangedPorts() noexcept
    {
        auto changed = false;

        for (size_t i = 0; i < controls.size(); ++i)
        {
            pending[i] = controls[i] != nullptr && std::isfinite (*controls[i]) && ! (*controls[i] == lastSent[i]);
            changed = changed || pending[i];
        }

        if (! changed || hostIn == nullptr)
            return hostIn;

        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (merged.data()), mergedCapacity);
        LV2_Atom_Forge_Frame sequence;
        auto ok = lv2_atom_forge_sequence_head (&forge, &sequence, 0) != 0;

        for (size_t i = 0; ok && i < controls.size(); ++i)
        {
            if (! pending[i])
                continue;

            LV2_Atom_Forge_Frame object;
            ok = lv2_atom_forge_frame_time (&forge, 0) != 0
                 && lv2_atom_forge_object (&forge, &object, 0, uris.patchSet) != 0
                 && lv2_atom_forge_key (&forge, uris.patchProperty) != 0
                 && lv2_atom_forge_urid (&forge, propertyUrids[i]) != 0
                 && lv2_atom_forge_key (&forge, uris.patchValue) != 0
                 && lv2_atom_forge_float (&forge, *controls[i]) != 0;

            if (ok)
                lv2_atom_forge_pop (&forge, &object);
        }

        // The host's own events follow, in their order, all at or after frame 0.
        LV2_ATOM_SEQUENCE_FOREACH (hostIn, event)
        {
            if (! ok)
                break;

            ok = lv2_atom_forge_frame_time (&forge, event->time.frames) != 0
                 && lv2_atom_forge_write (&forge, &event->body, (uint32_t) sizeof (LV2_Atom) + event->body.size) != 0;
        }

        // Out of room: the host's events go through untouched and the ports are tried again next block.
        if (! ok)
            return hostIn;

        lv2_atom_forge_pop (&forge, &sequence);

        for (size_t i = 0; i < controls.size(); ++i)
            if (pending[i])
                lastSent[i] = *controls[i];

        return reinterpret_cast<const LV2_Atom_Sequence*> (merged.data());
    }

    void readPluginChanges() noexcept
    {
        if (hostOut == nullptr)
            return;

        LV2_ATOM_SEQUENCE_FOREACH (hostOut, event)
        {
            if (event->body.type != uris.atomObject)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != uris.patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, uris.patchProperty, &property, uris.patchValue, &value, 0);

            if (property == nullptr || value == nullptr || property->type != uris.atomUrid || value->type != uris.atomFloat)
                continue;

            const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;

            for (size_t i = 0; i < propertyUrids.size(); ++i)
            {
                if (propertyUrids[i] != urid)
                    continue;

                const auto v = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
                lastSent[i] = v;
                pluginValues[i].store (v);
                pluginChanged[i].store (true);
            }
        }
    }

    LV2_Handle juce;
    const PluginShape& shape;
    const Uris uris;
    LV2_Atom_Forge forge {};
    std::vector<LV2_URID> propertyUrids;
    std::vector<const float*> controls;
    std::vector<float> lastSent;   // NaN until a port's value has been passed on
    std::vector<bool> pending;
    std::unique_ptr<std::atomic<float>[]> pluginValues;
    std::unique_ptr<std::atomic<bool>[]> pluginChanged;
    std::vector<uint64_t> merged;  // 64-bit aligned, as atoms require
    std::vector<float> silentKey;  // what an unconnected key port reads
    const LV2_Atom_Sequence* hostIn = nullptr;
    const LV2_Atom_Sequence* hostOut = nullptr;
};

const LV2_Descriptor& innerDescriptor() { return *juceLv2Descriptor (0); }

/** The host's largest block (JUCE's client requires the host to bound it), or 8192. */
uint32_t maxBlockLength (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);

    for (auto* o = options; o != nullptr && o->key != 0; ++o)
        if (o->key == key && o->type == intType && o->value != nullptr && *static_cast<const int32_t*> (o->value) > 0)
            return (uint32_t) std::max (*static_cast<const int32_t*> (o->value), (int32_t) 8192);

    return 8192;
}

Lv2PortBridge& bridge (LV2_Handle handle) { return *static_cast<Lv2PortBridge*> (handle); }

LV2_State_Status storeState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                             uint32_t flags, const LV2_Feature* const* features)
{
    const auto* inner = static_cast<const LV2_State_Interface*> (innerDescriptor().extension_data (LV2_STATE__interface));
    return inner->save (bridge (handle).getJuceHandle(), store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    const auto* inner = static_cast<const LV2_State_Interface*> (innerDescriptor().extension_data (LV2_STATE__interface));
    return inner->restore (bridge (handle).getJuceHandle(), retrieve, state, flags, features);
}

//==============================================================================
// The UI: JUCE's, given JUCE's plug-in handle, and passing the plug-in's own changes to the host.

struct BridgeUi
{
    LV2UI_Handle juce = nullptr;
    Lv2PortBridge* plugin = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;

    void passChangesToHost()
    {
        plugin->takePluginChanges ([this] (uint32_t port, float value) { write (controller, port, sizeof (float), 0, &value); });
    }
};

const LV2UI_Descriptor& innerUiDescriptor() { return *juceLv2UiDescriptor (0); }

template <typename Interface>
const Interface* innerUiExtension (const char* uri)
{
    return static_cast<const Interface*> (innerUiDescriptor().extension_data (uri));
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || juceLv2Descriptor (0) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor {
        JucePlugin_LV2URI,
        [] (const LV2_Descriptor* self, double rate, const char* bundle, const LV2_Feature* const* features) -> LV2_Handle
        {
            const LV2_URID_Map* map = nullptr;
            const LV2_Options_Option* options = nullptr;

            for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            {
                if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
                    map = static_cast<const LV2_URID_Map*> ((*f)->data);
                else if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
                    options = static_cast<const LV2_Options_Option*> ((*f)->data);
            }

            auto* juceHandle = innerDescriptor().instantiate (self, rate, bundle, features);

            if (juceHandle == nullptr || map == nullptr)
            {
                if (juceHandle != nullptr)
                    innerDescriptor().cleanup (juceHandle);

                return nullptr;
            }

            auto* bridge = new Lv2PortBridge (juceHandle, *map, pluginShape(), maxBlockLength (options, *map));
            bridge->connectSilentKey (innerDescriptor());
            return bridge;
        },
        [] (LV2_Handle handle, uint32_t port, void* data) { bridge (handle).connect (innerDescriptor(), port, data); },
        [] (LV2_Handle handle) { innerDescriptor().activate (bridge (handle).getJuceHandle()); },
        [] (LV2_Handle handle, uint32_t frames) { bridge (handle).run (innerDescriptor(), frames); },
        [] (LV2_Handle handle) { innerDescriptor().deactivate (bridge (handle).getJuceHandle()); },
        [] (LV2_Handle handle)
        {
            innerDescriptor().cleanup (bridge (handle).getJuceHandle());
            delete &bridge (handle);
        },
        [] (const char* uri) -> const void*
        {
            static const LV2_State_Interface state { storeState, restoreState };
            static const RecallFeature recall { recallWithControlPorts };

            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return &state;

            if (std::strcmp (uri, turtleRecallUri) == 0)
                return &recall;

            return innerDescriptor().extension_data (uri);
        }
    };

    return &descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0 || juceLv2UiDescriptor (0) == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor {
        juceLv2UiDescriptor (0)->URI,
        [] (const LV2UI_Descriptor* self, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            // JUCE's UI reaches its processor through instance access: it must get JUCE's handle.
            std::vector<LV2_Feature> copies;
            Lv2PortBridge* plugin = nullptr;

            for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            {
                copies.push_back (**f);

                if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
                {
                    plugin = static_cast<Lv2PortBridge*> ((*f)->data);
                    copies.back().data = plugin->getJuceHandle();
                }
            }

            if (plugin == nullptr)
                return nullptr;

            std::vector<const LV2_Feature*> pointers;

            for (auto& f : copies)
                pointers.push_back (&f);

            pointers.push_back (nullptr);

            auto* juceUi = innerUiDescriptor().instantiate (self, pluginUri, bundle, write, controller, widget, pointers.data());

            if (juceUi == nullptr)
                return nullptr;

            return new BridgeUi { juceUi, plugin, write, controller };
        },
        [] (LV2UI_Handle ui)
        {
            auto* bridgeUi = static_cast<BridgeUi*> (ui);
            innerUiDescriptor().cleanup (bridgeUi->juce);
            delete bridgeUi;
        },
        [] (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        {
            innerUiDescriptor().port_event (static_cast<BridgeUi*> (ui)->juce, port, size, format, buffer);
        },
        [] (const char* uri) -> const void*
        {
            static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) -> int
            {
                auto* bridgeUi = static_cast<BridgeUi*> (ui);
                bridgeUi->passChangesToHost();
                const auto* inner = innerUiExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface);
                return inner != nullptr ? inner->idle (bridgeUi->juce) : 0;
            } };

            static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) -> int
            {
                const auto* inner = innerUiExtension<LV2UI_Resize> (LV2_UI__resize);
                return inner != nullptr ? inner->ui_resize (static_cast<BridgeUi*> (ui)->juce, width, height) : 1;
            } };

            static const LV2_Options_Interface options {
                [] (LV2_Handle ui, LV2_Options_Option* o) -> uint32_t
                {
                    const auto* inner = innerUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface);
                    return inner != nullptr ? inner->get (static_cast<BridgeUi*> (ui)->juce, o) : LV2_OPTIONS_ERR_UNKNOWN;
                },
                [] (LV2_Handle ui, const LV2_Options_Option* o) -> uint32_t
                {
                    const auto* inner = innerUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface);
                    return inner != nullptr ? inner->set (static_cast<BridgeUi*> (ui)->juce, o) : LV2_OPTIONS_ERR_UNKNOWN;
                }
            };

            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idle;

            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resize;

            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &options;

            // Anything else JUCE offers either carries no handle (noUserResize) or is refused.
            return std::strcmp (uri, LV2_UI__noUserResize) == 0 ? innerUiDescriptor().extension_data (uri) : nullptr;
        }
    };

    return &descriptor;
}
