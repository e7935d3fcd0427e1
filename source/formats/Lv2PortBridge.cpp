// Compiled into the LV2 target only.
//
// JUCE 7.0.5's LV2 client publishes parameters as patch properties and nothing else: it never
// announces their values (no reply to patch:Get, no patch:Set until something changes), and
// hosts that show control ports (jalv's console, Ardour's generic controls and automation
// lanes) read 0 for every one of them after loading and after a session reload. This file puts
// its own descriptors in front of JUCE's (renamed at compile time) and gives every parameter
// an ordinary control input port instead:
//
//   - the description (Lv2Manifest.cpp, at build time only): the parameters become control
//     ports in the bundle's Turtle files;
//   - the audio thread: a port value the host changed reaches the processor as the patch:Set
//     that JUCE's client understands, merged in front of the host's own events;
//   - the other way: a change made inside the plug-in (the editor, a restored state, a
//     program) leaves JUCE's client as a patch:Set on its output; only a port's own movement
//     counts as the host's change, so a stale port does not undo it, and the UI writes it to
//     the host's port so the host shows it (see Lv2ControlPorts);
//   - activation: JUCE's client does nothing on activate, where LV2 hosts expect the plug-in
//     to forget its past; the bridge resets the processor there;
//   - the key input: its ports follow all the others for the host (see KeyPortLayout), and
//     the bridge translates the host's port numbers into JUCE's.
//
// The host's handle is the bridge's; JUCE's UI and state code get JUCE's own handle.

#include "formats/Lv2ControlPorts.h"
#include "formats/Lv2PluginShape.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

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
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace lv2bridge;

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
    Lv2PortBridge (LV2_Handle juceHandle, juce::AudioProcessor* juceProcessor, const LV2_URID_Map& map, const PluginShape& s,
                   uint32_t maxBlockLength)
        : juce (juceHandle),
          processor (juceProcessor),
          shape (s),
          uris (map),
          controls (s.parameters.size(), nullptr),
          ports (s.parameters.size()),
          pending (s.parameters.size()),
          merged (mergedCapacity / sizeof (uint64_t)),
          silentKey (maxBlockLength, 0.0f)
    {
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));

        for (const auto& p : s.parameters)
            propertyUrids.push_back (map.map (map.handle, p.propertyUri.toRawUTF8()));
    }

    LV2_Handle getJuceHandle() const noexcept { return juce; }

    /** LV2 hosts activate after a deactivation to start again from nothing (a stop, a
        restart), and expect the plug-in to forget what it held. */
    void activate() noexcept
    {
        if (processor != nullptr)
            processor->reset();
    }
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

    /** For the UI thread: hands every change made inside the plug-in that the host has not
        overtaken since to `write` once. */
    template <typename Write>
    void takePluginChanges (Write&& write)
    {
        ports.takeChangesForUi ([&] (size_t i, float value) { write ((uint32_t) (shape.firstControlPort + i), value); });
    }

private:
    static constexpr size_t mergedCapacity = 65536;

    const LV2_Atom_Sequence* mergeChangedPorts() noexcept
    {
        auto changed = false;

        for (size_t i = 0; i < controls.size(); ++i)
        {
            pending[i] = controls[i] != nullptr && ports.portMoved (i, *controls[i]);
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
                ports.takeHostChange (i, *controls[i]);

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

                ports.changedInside (i, reinterpret_cast<const LV2_Atom_Float*> (value)->body);
            }
        }
    }

    LV2_Handle juce;
    juce::AudioProcessor* processor; // the one JUCE's client created and owns
    const PluginShape& shape;
    const Uris uris;
    LV2_Atom_Forge forge {};
    std::vector<LV2_URID> propertyUrids;
    std::vector<const float*> controls;
    Lv2ControlPorts ports;
    std::vector<bool> pending;
    std::vector<uint64_t> merged;  // 64-bit aligned, as atoms require
    std::vector<float> silentKey;  // what an unconnected key port reads
    const LV2_Atom_Sequence* hostIn = nullptr;
    const LV2_Atom_Sequence* hostOut = nullptr;
};

const LV2_Descriptor& innerDescriptor() { return *juceLv2Descriptor (0); }

/** The host's largest block (JUCE's client requires the host to bound it), at least 8192. */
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
            auto* processor = SorvendalAudioProcessor::takeLastCreatedOnThisThread();

            if (juceHandle == nullptr || map == nullptr)
            {
                if (juceHandle != nullptr)
                    innerDescriptor().cleanup (juceHandle);

                return nullptr;
            }

            auto* portBridge = new Lv2PortBridge (juceHandle, processor, *map, pluginShape(), maxBlockLength (options, *map));
            portBridge->connectSilentKey (innerDescriptor());
            return portBridge;
        },
        [] (LV2_Handle handle, uint32_t port, void* data) { bridge (handle).connect (innerDescriptor(), port, data); },
        [] (LV2_Handle handle)
        {
            innerDescriptor().activate (bridge (handle).getJuceHandle());
            bridge (handle).activate();
        },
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
            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return &state;

            if (std::strcmp (uri, turtleRecallUri) == 0)
                return turtleRecallFeature();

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
