// The factory presets as CLAP hosts index them: one location inside the plug-in, one preset per
// program, each loaded back through the preset-load extension with its name as the load key
// (the wrapper maps that key to the processor's program of the same name).
//
// Built into the CLAP binary only; the wrapper asks for it through clapJuceExtensionCustomFactory.

#include <clap/clap.h>

#include <cstring>

#include "processor/FactoryPresets.h"

namespace
{
// Publishes the factory presets through a single static factory and descriptor. The host asks the
// factory for its provider, which is built on the heap and keeps the indexer it was given. It then
// calls init, which declares the one location inside the plug-in, then get_metadata, which reports
// that location's presets, and finally destroy, which frees the provider. All of the plug-in's
// presets come from FactoryPresets::all, in that list's order.
const clap_preset_discovery_provider_descriptor providerDescriptor {
    CLAP_VERSION, CLAP_ID ".factory-presets", "Sorvendal factory presets", "Sorvendal Audio"
};

bool declareLocation (const clap_preset_discovery_provider* provider)
{
    const auto* indexer = static_cast<const clap_preset_discovery_indexer*> (provider->provider_data);
    const clap_preset_discovery_location location {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Sorvendal factory presets", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr
    };
    return indexer->declare_location (indexer, &location);
}

bool listPresets (const clap_preset_discovery_provider*, uint32_t locationKind, const char* location,
                  const clap_preset_discovery_metadata_receiver* receiver)
{
    // Only the location declared in init is answered: any other kind, or a non-null location path,
    // is refused.
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr)
        return false;

    const clap_universal_plugin_id pluginId { "clap", CLAP_ID };

    for (const auto& preset : FactoryPresets::all)
    {
        // The name serves as both the display name and the load key. If the receiver refuses a
        // preset, the listing stops there, yet the call still reports success.
        if (! receiver->begin_preset (receiver, preset.name, preset.name))
            break;

        receiver->add_plugin_id (receiver, &pluginId);
        receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver->add_creator (receiver, "Sorvendal Audio");
    }

    return true;
}

// The clap struct is the only member, so destroy can cast the pointer it receives back to the
// Provider that createProvider allocated.
struct Provider
{
    clap_preset_discovery_provider clap;
};

const clap_preset_discovery_provider* createProvider (const clap_preset_discovery_factory*,
                                                      const clap_preset_discovery_indexer* indexer, const char* providerId)
{
    // A provider is made only for this file's own descriptor id; a null indexer or any other id
    // gets null.
    if (indexer == nullptr || providerId == nullptr || std::strcmp (providerId, providerDescriptor.id) != 0)
        return nullptr;

    auto* provider = new Provider {};
    provider->clap.desc = &providerDescriptor;
    // init and get_metadata receive only the provider, so the indexer is kept in provider_data for
    // declareLocation to reach.
    provider->clap.provider_data = const_cast<clap_preset_discovery_indexer*> (indexer);
    provider->clap.init = declareLocation;
    provider->clap.destroy = [] (const clap_preset_discovery_provider* p) { delete reinterpret_cast<const Provider*> (p); };
    provider->clap.get_metadata = listPresets;
    provider->clap.get_extension = [] (const clap_preset_discovery_provider*, const char*) -> const void* { return nullptr; };
    return &provider->clap;
}

// The factory reports one provider, and index 0 is the only one with a descriptor.
const clap_preset_discovery_factory presetDiscoveryFactory {
    [] (const clap_preset_discovery_factory*) -> uint32_t { return 1; },
    [] (const clap_preset_discovery_factory*, uint32_t index) -> const clap_preset_discovery_provider_descriptor*
    { return index == 0 ? &providerDescriptor : nullptr; },
    createProvider
};
} // namespace

const void* clapJuceExtensionCustomFactory (const char* factoryId)
{
    // The current and compat factory ids get the same factory; any other id gets null.
    if (std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0
        || std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &presetDiscoveryFactory;

    return nullptr;
}
