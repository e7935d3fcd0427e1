/*
 * Drives a built plug-in binary as a host does, straight through the dynamic loader: Vst3Plugin
 * through the VST3 factory, component and processor interfaces, Lv2Plugin through the descriptor
 * from lv2_descriptor. Lv2Plugin reads its ports from the bundle's dsp.ttl, gives the plug-in URID
 * map and unmap and block-size options from a heap Features block, connects each port to storage
 * it owns, then activates. Its own URID table stores saved state as URI strings, so a state can
 * move between instances, and parameterValue reads a parameter back out of that state.
 */
#include "DirectHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lv2/atom/atom.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace direct
{
namespace
{
// RTLD_NOW makes an unresolved symbol fail here rather than at its first call, and RTLD_LOCAL
// keeps the plug-in's symbols from serving later loads; failure throws with the loader's message.
void* openLibrary (const std::string& path)
{
    auto* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        throw std::runtime_error ("cannot load " + path + ": " + dlerror());

    return library;
}

// A missing file gives an empty string, which readPorts then reports as having no ports.
std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

//==============================================================================
class Vst3Plugin final : public Plugin
{
public:
    // For bundle /x/Foo.vst3 the binary is /x/Foo.vst3/Contents/x86_64-linux/Foo.so. path is
    // declared before library, so it is built first; swapping the two fields would hand
    // openLibrary an unconstructed string.
    Vst3Plugin (const std::string& bundle, double sampleRate, int maximumBlockSize)
        : path (bundle + "/Contents/x86_64-linux/" + bundle.substr (bundle.find_last_of ('/') + 1, bundle.rfind (".vst3") - bundle.find_last_of ('/') - 1) + ".so"),
          library (openLibrary (path))
    {
        using namespace Steinberg;
        // ModuleEntry receives the library handle and must return true before the factory is used;
        // a missing symbol or a false return throws.
        auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));

        if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (library))
            throw std::runtime_error ("no VST3 entry points in " + path);

        factory = getFactory();

        // Takes the first class in the audio effect category that yields an IComponent; the loop
        // stops as soon as component is set.
        for (int32 i = 0; factory != nullptr && i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }

        // initialize gets no host context, and the processor is queried from the same component,
        // so both pointers refer to one instance.
        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            throw std::runtime_error ("cannot create the VST3 audio effect in " + path);

        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&stereo, 1, &stereo, 1);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate };

        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            throw std::runtime_error ("the VST3 refused " + std::to_string (sampleRate) + " Hz");

        processor->setProcessing (true);
    }

    // Undoes the constructor in reverse, then calls ModuleExit if exported, and only then dlclose,
    // since every call before it runs code inside the library.
    ~Vst3Plugin() override
    {
        processor->setProcessing (false);
        component->setActive (false);
        processor->release();
        component->terminate();
        component->release();
        factory->release();

        if (auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            moduleExit();

        dlclose (library);
    }

    // Wraps the caller's two channel pointers as one input and one output bus, matching the stereo
    // arrangement; the SDK's buffer field is non-const, hence the casts.
    void process (const float* const* input, float* const* output, int numSamples) override
    {
        using namespace Steinberg;
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = const_cast<float**> (input);
        out.channelBuffers32 = const_cast<float**> (output);

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        processor->process (data);
    }

    // Only processing is toggled; the component stays active, unlike the LV2 restart.
    void restart() override
    {
        processor->setProcessing (false);
        processor->setProcessing (true);
    }

    void* getLibraryHandle() const override { return library; }
    std::string getLibraryPath() const override { return path; }

private:
    std::string path;
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

/** JUCE's base-64 dialect, in which its LV2 client saves the plug-in's state. */
std::string decodeJuceBase64 (const std::string& text)
{
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');

    if (dot == std::string::npos)
        return {};

    // The decimal number before the dot is the decoded length in bytes; text without a dot decodes
    // to nothing.
    std::string bytes ((size_t) std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;

    for (auto c : text.substr (dot + 1))
    {
        const auto value = table.find (c);

        // A character outside the table ends decoding, leaving the remaining bytes zero.
        if (value == std::string::npos)
            break;

        // Each character's table index supplies six bits, lowest first, filled from bit 0 of byte
        // 0 upward; with a length of 2 only 16 bits are taken, so the third character adds its low
        // four bits and later ones add none.
        for (int b = 0; b < 6 && bit / 8 < bytes.size(); ++b, ++bit)
            if ((value >> b) & 1)
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }

    return bytes;
}
} // namespace

std::unique_ptr<Plugin> loadVst3 (const std::string& bundle, double sampleRate, int maximumBlockSize)
{
    return std::make_unique<Vst3Plugin> (bundle, sampleRate, maximumBlockSize);
}

//==============================================================================
struct Lv2Plugin::Features
{
    LV2_URID_Map map;
    LV2_URID_Unmap unmap;
    int32_t maxBlock = 0, minBlock = 1, sequenceSize = 0;
    // Three options are set in the constructor; the fourth stays zeroed and ends the array.
    LV2_Options_Option options[4] {};
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    // Four features are set; the fifth entry stays null and ends the list given to instantiate and
    // the state calls.
    const LV2_Feature* list[5] {};
};

// features lives on the heap so the addresses stored in the options and feature list stay fixed
// for the instance's whole life.
Lv2Plugin::Lv2Plugin (const std::string& bundle, double sampleRate, int maximumBlock, const std::vector<std::string>& leftUnconnected)
    : maximumBlockSize (maximumBlock), features (std::make_unique<Features>())
{
    readPorts (bundle);
    libraryPath = bundle + "/libSorvendal.so";
    library = openLibrary (libraryPath);

    auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
    const auto* lv2 = entry != nullptr ? entry (0) : nullptr;

    if (lv2 == nullptr)
        throw std::runtime_error ("no lv2_descriptor in " + libraryPath);

    descriptor = lv2;

    auto& f = *features;
    // Both callbacks use this as their handle, so the plug-in's URIDs come from, and are read back
    // through, this object's uris table.
    f.map = { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<Lv2Plugin*> (self)->map (uri); } };
    f.unmap = { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid)
                { return static_cast<Lv2Plugin*> (self)->uris[urid - 1].c_str(); } };
    f.maxBlock = maximumBlockSize;
    f.sequenceSize = 65536;
    const auto intType = map (LV2_ATOM__Int);
    f.options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &f.maxBlock };
    f.options[1] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &f.minBlock };
    f.options[2] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &f.sequenceSize };
    f.mapFeature = { LV2_URID__map, &f.map };
    f.unmapFeature = { LV2_URID__unmap, &f.unmap };
    f.optionsFeature = { LV2_OPTIONS__options, f.options };
    f.boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    f.list[0] = &f.mapFeature;
    f.list[1] = &f.unmapFeature;
    f.list[2] = &f.optionsFeature;
    f.list[3] = &f.boundedFeature;

    handle = lv2->instantiate (lv2, sampleRate, bundle.c_str(), f.list);

    if (handle == nullptr)
        throw std::runtime_error ("the LV2 plug-in refused to instantiate");

    // Sizing in uint64_t words keeps the atom buffers 8-byte aligned: 65536 bytes gives 8192 words
    // each.
    sequenceIn.assign ((size_t) f.sequenceSize / 8, 0);
    sequenceOut.assign ((size_t) f.sequenceSize / 8, 0);
    connectAll (leftUnconnected);
    lv2->activate (handle);
}

// cleanup precedes dlclose because deactivate and cleanup are code inside the library.
Lv2Plugin::~Lv2Plugin()
{
    const auto* lv2 = static_cast<const LV2_Descriptor*> (descriptor);
    lv2->deactivate (handle);
    lv2->cleanup (handle);
    dlclose (library);
}

// URIDs are index plus one, so 0 is never issued, and a known URI keeps its number: map(a)=1,
// map(b)=2, then map(a)=1 again.
uint32_t Lv2Plugin::map (const std::string& uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (uint32_t) i + 1;

    uris.push_back (uri);
    return (uint32_t) uris.size();
}

std::string Lv2Plugin::unmap (uint32_t urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string();
}

void Lv2Plugin::readPorts (const std::string& bundle)
{
    // Enough of Turtle for the plug-in's own description: one bracketed block per port.
    const auto text = readFile (bundle + "/dsp.ttl");

    // Each lv2:index marks one port, whose block runs from the nearest '[' before it to the first
    // ']' after; the flags come from that block's text.
    for (auto at = text.find ("lv2:index"); at != std::string::npos; at = text.find ("lv2:index", at + 1))
    {
        const auto start = text.rfind ('[', at);
        const auto end = text.find (']', at);
        const auto block = text.substr (start, end - start);

        Port port;
        // 9 and 12 are the lengths of the marker texts, so parsing starts right after them; stoul
        // and stof skip a leading space.
        port.index = (uint32_t) std::stoul (text.substr (at + 9));
        port.input = block.find ("lv2:InputPort") != std::string::npos;
        port.audio = block.find ("lv2:AudioPort") != std::string::npos;
        port.control = block.find ("lv2:ControlPort") != std::string::npos;
        port.atom = block.find ("atom:AtomPort") != std::string::npos;

        const auto symbol = block.find ("lv2:symbol \"");
        if (symbol != std::string::npos)
            port.symbol = block.substr (symbol + 12, block.find ('"', symbol + 12) - symbol - 12);

        const auto value = block.find ("lv2:default ");
        if (value != std::string::npos)
            port.value = std::stof (block.substr (value + 12));

        // Set to 1 whatever default the description gives.
        if (port.symbol == "enabled")
            port.value = 1.0f;

        ports.push_back (port);
    }

    if (ports.empty())
        throw std::runtime_error ("no ports in " + bundle + "/dsp.ttl");
}

// Ports in leftUnconnected still get storage, so buffer counts match the audio ports, but
// connect_port is never called for them.
void Lv2Plugin::connectAll (const std::vector<std::string>& leftUnconnected)
{
    const auto* lv2 = static_cast<const LV2_Descriptor*> (descriptor);
    auto connected = [&] (const Port& port)
    { return std::find (leftUnconnected.begin(), leftUnconnected.end(), port.symbol) == leftUnconnected.end(); };

    for (auto& port : ports)
    {
        // Control ports point at their own Port::value, which stays put because ports is not
        // resized after readPorts; each audio port gets its own buffer of maximumBlockSize floats,
        // while atom inputs share sequenceIn and atom outputs share sequenceOut.
        void* data = &port.value;

        if (port.audio)
        {
            auto& buffers = port.input ? audioIn : audioOut;
            buffers.emplace_back ((size_t) maximumBlockSize, 0.0f);
            data = buffers.back().data();
        }
        else if (port.atom)
        {
            data = port.input ? sequenceIn.data() : sequenceOut.data();
        }

        if (connected (port))
            lv2->connect_port (handle, port.index, data);
    }

    // The vectors of buffers may have moved while growing: connect the audio again.
    size_t in = 0, out = 0;

    for (auto& port : ports)
    {
        if (! port.audio)
            continue;

        // The counters walk the ports in the first pass's order, so the n-th audio input port gets
        // audioIn[n].
        auto* data = port.input ? audioIn[in++].data() : audioOut[out++].data();

        if (connected (port))
            lv2->connect_port (handle, port.index, data);
    }
}

// The port is dropped by connecting it to nullptr; an unknown symbol throws.
void Lv2Plugin::disconnect (const std::string& symbol)
{
    for (const auto& p : ports)
        if (p.symbol == symbol)
            return static_cast<const LV2_Descriptor*> (descriptor)->connect_port (handle, p.index, nullptr);

    throw std::runtime_error ("no port " + symbol);
}

// The reference is the float connected to the port, so writing it changes what the plug-in reads
// at its next run; only control inputs qualify, anything else throws.
float& Lv2Plugin::port (const std::string& symbol)
{
    for (auto& p : ports)
        if (p.symbol == symbol && p.control && p.input)
            return p.value;

    throw std::runtime_error ("no control input port " + symbol);
}

void Lv2Plugin::runOnce (int numSamples)
{
    // Reset before every run to an empty sequence, just the body header, so no events reach the
    // plug-in.
    auto* in = reinterpret_cast<LV2_Atom_Sequence*> (sequenceIn.data());
    in->atom.type = map (LV2_ATOM__Sequence);
    in->atom.size = sizeof (LV2_Atom_Sequence_Body);
    in->body.unit = 0;
    in->body.pad = 0;

    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (sequenceOut.data());
    // The output gets type Chunk and its whole capacity less the atom header as size, 65536 - 8 =
    // 65528 bytes, the room the plug-in may write into.
    out->atom.type = map (LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (sequenceOut.size() * 8 - sizeof (LV2_Atom));

    static_cast<const LV2_Descriptor*> (descriptor)->run (handle, (uint32_t) numSamples);
}

void Lv2Plugin::process (const float* const* input, float* const* output, int numSamples)
{
    // Only the first two audio ports each way carry the caller's channels; numSamples must not
    // exceed maximumBlockSize, each port buffer's length.
    for (size_t c = 0; c < audioIn.size() && c < 2; ++c)
        std::memcpy (audioIn[c].data(), input[c], sizeof (float) * (size_t) numSamples);

    runOnce (numSamples);

    for (size_t c = 0; c < audioOut.size() && c < 2; ++c)
        std::memcpy (output[c], audioOut[c].data(), sizeof (float) * (size_t) numSamples);
}

void Lv2Plugin::restart()
{
    const auto* lv2 = static_cast<const LV2_Descriptor*> (descriptor);
    lv2->deactivate (handle);
    lv2->activate (handle);
}

Lv2Plugin::SavedState Lv2Plugin::saveState()
{
    SavedState saved;
    const auto* lv2 = static_cast<const LV2_Descriptor*> (descriptor);
    const auto* state = static_cast<const LV2_State_Interface*> (lv2->extension_data (LV2_STATE__interface));

    if (state == nullptr)
        throw std::runtime_error ("no state interface");

    // A captureless lambda converts to the C function pointer; the Context passed as handle
    // carries this object and the result.
    struct Context { Lv2Plugin* self; SavedState* saved; } context { this, &saved };
    state->save (handle,
                 [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status
                 {
                     auto& c = *static_cast<Context*> (h);
                     const auto* bytes = static_cast<const char*> (value);
                     // Key and type are kept as URI strings, not this instance's numbers, so an
                     // instance with a different URID table can restore them; the bytes are
                     // copied.
                     c.saved->values.push_back ({ c.self->unmap (key), c.self->unmap (type), { bytes, bytes + size } });
                     return LV2_STATE_SUCCESS;
                 },
                 &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features->list);
    return saved;
}

bool Lv2Plugin::restoreState (const SavedState& saved)
{
    const auto* lv2 = static_cast<const LV2_Descriptor*> (descriptor);
    const auto* state = static_cast<const LV2_State_Interface*> (lv2->extension_data (LV2_STATE__interface));

    struct Context { Lv2Plugin* self; const SavedState* saved; } context { this, &saved };
    return state->restore (handle,
                           [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
                           {
                               auto& c = *static_cast<Context*> (h);

                               for (const auto& v : c.saved->values)
                               {
                                   // Each saved key is mapped into this instance's table, added if
                                   // new, and compared with the requested URID; the first match
                                   // wins, none gives nullptr.
                                   if (c.self->map (v.key) == key)
                                   {
                                       *size = v.bytes.size();
                                       *type = c.self->map (v.type);
                                       *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                                       return v.bytes.data();
                                   }
                               }

                               return nullptr;
                           },
                           &context, 0, features->list)
           == LV2_STATE_SUCCESS;
}

bool Lv2Plugin::restoreProgram (int program)
{
    SavedState preset;
    // The key is the descriptor URI plus :Program, holding one 32-bit integer in host byte order;
    // program 6 gives a four-byte Int of 6.
    const auto programUri = std::string (static_cast<const LV2_Descriptor*> (descriptor)->URI) + ":Program";
    const auto value = (int32_t) program;
    const auto* bytes = reinterpret_cast<const char*> (&value);
    preset.values.push_back ({ programUri, LV2_ATOM__Int, { bytes, bytes + sizeof (value) } });
    return restoreState (preset);
}

float Lv2Plugin::parameterValue (const std::string& id)
{
    // Saves a fresh state on each call and scans only its String-typed values, read as
    // NUL-terminated text.
    for (const auto& v : saveState().values)
    {
        if (v.type != LV2_ATOM__String)
            continue;

        // The processor's state: JUCE's binary XML header, then the XML text.
        const auto xml = decodeJuceBase64 (std::string (v.bytes.data()));
        // For id Depth the search text is ' Depth="', id length plus 3 characters, so stof starts
        // at the value's first character.
        const auto attribute = xml.find (" " + id + "=\"");

        if (attribute != std::string::npos)
            return std::stof (xml.substr (attribute + id.size() + 3));
    }

    // NaN when no state holds the attribute, so any tolerance comparison with it fails.
    return std::nanf ("");
}
} // namespace direct
