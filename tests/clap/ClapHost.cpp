/*
 * A small CLAP host for the tests. ClapModule loads one .clap with dlopen the first time it is
 * asked for and keeps its entry point; every ClapInstance then creates the factory's first
 * plug-in, handing it a clap_host whose host_data points back at the instance so the host's
 * callbacks can count what the plug-in reports. activate() builds the audio port buffers, and
 * process() binds the caller's channels to the first ports. It feeds the parameter events queued
 * since the last block and keeps the parameter values the plug-in sends back. setPath must come
 * before the first get(), and activate before process.
 */
#include "ClapHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

//==============================================================================
namespace
{
// A function-local static, so the path exists before any static ClapModule reads it and whatever
// order the statics start in does not matter.
std::string& modulePath()
{
    static std::string path;
    return path;
}
} // namespace

void ClapModule::setPath (std::string path) { modulePath() = std::move (path); }

ClapModule& ClapModule::get()
{
    // Built once, with the path set at the time of the first call; a later setPath does not load
    // another module.
    static ClapModule module (modulePath());
    return module;
}

ClapModule::ClapModule (const std::string& path)
{
    // An empty path leaves entry null, so every factory lookup returns null and no ClapInstance
    // gets a plug-in.
    if (path.empty())
    {
        error = "no .clap given";
        return;
    }

    // RTLD_LOCAL: the plug-in's own symbols must not leak into the host, as in a DAW.
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror gives the loader's reason, such as a missing file or an unresolved symbol.
    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }

    const auto* candidate = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
    // The checks run in order and stop at the first that fails; entry is set only when all pass,
    // so the error string alone tells which step failed.
    if (candidate == nullptr)
        error = "no clap_entry in " + path;
    else if (! clap_version_is_compatible (candidate->clap_version))
        error = "incompatible CLAP version";
    else if (! candidate->init (path.c_str()))
        error = "clap_entry.init failed";
    else
        entry = candidate;
}

// With no entry every lookup returns null, and the failure shows up through the callers' null
// checks.
const void* ClapModule::factory (const char* id) const { return entry != nullptr ? entry->get_factory (id) : nullptr; }

const clap_plugin_factory* ClapModule::pluginFactory() const
{
    return static_cast<const clap_plugin_factory*> (factory (CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin_descriptor* ClapModule::descriptor() const
{
    const auto* f = pluginFactory();
    // Only the first descriptor is used; a factory that lists no plug-ins yields null.
    return f != nullptr && f->get_plugin_count (f) > 0 ? f->get_plugin_descriptor (f, 0) : nullptr;
}

//==============================================================================
// The host's extensions: plain tables of functions that count what the plug-in tells them.

namespace
{
// Each callback recovers its ClapInstance from host_data, which the constructor points at the
// instance.
const clap_host_latency hostLatency { [] (const clap_host* h)
{
    auto& i = *static_cast<ClapInstance*> (h->host_data);
    ++i.latencyChangedCalls;
} };

const clap_host_tail hostTail { [] (const clap_host*) {} };

const clap_host_params hostParams {
    [] (const clap_host* h, clap_param_rescan_flags) { ++static_cast<ClapInstance*> (h->host_data)->paramRescans; },
    [] (const clap_host*, clap_id, clap_param_clear_flags) {},
    [] (const clap_host*) {},
};

const clap_host_state hostState { [] (const clap_host*) {} };

const clap_host_log hostLog { [] (const clap_host* h, clap_log_severity severity, const char* message)
{
    // Only warnings and worse are kept; a null message is stored as an empty string.
    if (severity >= CLAP_LOG_WARNING)
        static_cast<ClapInstance*> (h->host_data)->logMessages.emplace_back (message != nullptr ? message : "");
} };

// The first callback is the error report and the second the successful load; each bumps its own
// counter.
const clap_host_preset_load hostPresetLoad {
    [] (const clap_host* h, uint32_t, const char*, const char*, int32_t, const char*)
    { ++static_cast<ClapInstance*> (h->host_data)->presetErrors; },
    [] (const clap_host* h, uint32_t, const char*, const char*)
    { ++static_cast<ClapInstance*> (h->host_data)->presetsLoaded; },
};
} // namespace

const void* ClapInstance::getExtension (const clap_host* h, const char* id)
{
    // The main thread is the one that built the instance, and only while no process call is
    // running; the audio thread is whichever thread is inside process().
    static const clap_host_thread_check threadCheck {
        [] (const clap_host* host) { auto& i = self (host); return std::this_thread::get_id() == i.mainThread && ! i.inProcess; },
        [] (const clap_host* host) { return self (host).inProcess; },
    };

    (void) h;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)      return &hostLatency;
    if (std::strcmp (id, CLAP_EXT_TAIL) == 0)         return &hostTail;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)       return &hostParams;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)        return &hostState;
    if (std::strcmp (id, CLAP_EXT_LOG) == 0)          return &hostLog;
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0) return &threadCheck;
    if (std::strcmp (id, CLAP_EXT_PRESET_LOAD) == 0)  return &hostPresetLoad;
    // Any other id returns null, which tells the plug-in that the host lacks that extension.
    return nullptr;
}

// The constructing thread becomes the main thread for the thread-check extension.
ClapInstance::ClapInstance() : mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "sorvendal-clap-tests";
    host.vendor = "Sorvendal Audio";
    host.url = "https://sorvendal.audio";
    host.version = "1";
    host.get_extension = getExtension;
    host.request_restart = [] (const clap_host* h) { ++self (h).restartRequests; self (h).restartRequested = true; };
    host.request_process = [] (const clap_host*) {};
    host.request_callback = [] (const clap_host* h) { self (h).callbackRequested = true; };

    // outputValues' capacity also caps how many output events are kept, because the output
    // callback never grows it past its capacity.
    queued.reserve (1024);
    outputValues.reserve (4096);

    auto& module = ClapModule::get();
    const auto* factory = module.pluginFactory();
    const auto* descriptor = module.descriptor();
    // Without a factory or descriptor, instance stays null and every extension accessor returns
    // null.
    if (factory == nullptr || descriptor == nullptr)
        return;

    instance = factory->create_plugin (factory, &host, descriptor->id);
    // A plug-in whose init fails is destroyed at once, so instance is either null or initialised.
    if (instance != nullptr && ! instance->init (instance))
    {
        instance->destroy (instance);
        instance = nullptr;
    }
}

ClapInstance::~ClapInstance()
{
    if (instance == nullptr)
        return;

    // deactivate stops processing before deactivating, the order CLAP requires.
    deactivate();
    instance->destroy (instance);
}

bool ClapInstance::activate (double sampleRate, uint32_t maxBlock)
{
    // Deactivating first lets activate be called again, as restartIfRequested does.
    deactivate();
    rate = sampleRate;
    maxFrames = maxBlock;

    // The port layout as the plug-in declares it; the first pair is the caller's.
    inputPorts.clear();
    outputPorts.clear();
    spareChannels.clear();
    portPointers.clear();

    if (const auto* ports = audioPorts())
    {
        for (bool isInput : { true, false })
        {
            auto& list = isInput ? inputPorts : outputPorts;
            for (uint32_t p = 0; p < ports->count (instance, isInput); ++p)
            {
                clap_audio_port_info info {};
                ports->get (instance, p, isInput, &info);
                // Both directions write this, outputs last, so with a stereo input and a stereo
                // output it ends as 2, the first output port's count; process uses it for both
                // first ports.
                if (p == 0)
                    mainChannels = info.channel_count;

                // The first port's channel pointers stay null here and are bound to the caller's
                // arrays on each process call.
                portPointers.emplace_back (info.channel_count, nullptr);
                if (p > 0)
                    for (auto& pointer : portPointers.back())
                    {
                        // Each extra port channel gets its own zeroed buffer of maxBlock samples;
                        // growing the outer vector moves the inner vectors without moving their
                        // samples, so the pointers taken stay valid.
                        spareChannels.emplace_back (maxBlock, 0.0f);
                        pointer = spareChannels.back().data();
                    }

                clap_audio_buffer buffer {};
                buffer.channel_count = info.channel_count;
                list.push_back (buffer);
            }
        }
    }

    // Pointers into portPointers are stable only now that it no longer grows.
    size_t next = 0;
    // portPointers was filled inputs first, then outputs, so this walk hands each buffer its own
    // channel array.
    for (auto* list : { &inputPorts, &outputPorts })
        for (auto& buffer : *list)
            buffer.data32 = portPointers[next++].data();

    // The plug-in is told blocks run from 1 to maxBlock frames.
    active = instance->activate (instance, sampleRate, 1, maxBlock);
    return active;
}

void ClapInstance::deactivate()
{
    if (processing)
    {
        instance->stop_processing (instance);
        processing = false;
    }

    if (active)
    {
        instance->deactivate (instance);
        active = false;
    }
}

bool ClapInstance::restartIfRequested()
{
    pumpMainThread();
    // pumpMainThread runs first, so a restart requested from a main-thread callback is seen here.
    if (! restartRequested)
        return false;

    restartRequested = false;
    activate (rate, maxFrames);
    return true;
}

void ClapInstance::queueParameter (clap_id id, double value, uint32_t time)
{
    clap_event_param_value event {};
    event.header.size = sizeof (event);
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = id;
    event.cookie = nullptr;
    // The -1 fields make the value apply to every note, port, channel and key, not one voice.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;

    // upper_bound keeps the queue sorted by time and places an event after any with the same time:
    // with events at 0, 64 and 64, a new one at 64 goes last, so same-time changes arrive in the
    // order they were queued.
    const auto later = std::upper_bound (queued.begin(), queued.end(), time,
                                         [] (uint32_t t, const clap_event_param_value& e) { return t < e.header.time; });
    queued.insert (later, event);
}

namespace
{
struct EventLists
{
    const std::vector<clap_event_param_value>* events;
    std::vector<clap_event_param_value>* sink;

    // A read-only view of the queue; an index past its end returns null instead of reading out of
    // range.
    clap_input_events in { this,
                           [] (const clap_input_events* list) { return (uint32_t) static_cast<EventLists*> (list->ctx)->events->size(); },
                           [] (const clap_input_events* list, uint32_t index) -> const clap_event_header*
                           {
                               const auto& events_ = *static_cast<EventLists*> (list->ctx)->events;
                               return index < events_.size() ? &events_[index].header : nullptr;
                           } };

    clap_output_events out { this, [] (const clap_output_events* list, const clap_event_header* event)
    {
        auto& values = *static_cast<EventLists*> (list->ctx)->sink;
        // Only parameter values are kept, and never past the reserved capacity, so the vector does
        // not reallocate inside process; events beyond that are dropped yet still reported as
        // accepted.
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE && values.size() < values.capacity())
            values.push_back (*reinterpret_cast<const clap_event_param_value*> (event));
        return true;
    } };
};
} // namespace

clap_process_status ClapInstance::process (const float* const* in, float* const* out, uint32_t frames)
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    inProcess = true;

    if (! processing)
        processing = instance->start_processing (instance);

    // in and out must each hold mainChannels channels; frames must not exceed the maxBlock given
    // to activate, which sizes the extra ports' buffers.
    for (uint32_t c = 0; c < mainChannels; ++c)
    {
        inputPorts[0].data32[c] = const_cast<float*> (in[c]);
        outputPorts[0].data32[c] = out[c];
    }

    // Silence on every other input port, every time: a plug-in may have used it as scratch.
    for (size_t p = 1; p < inputPorts.size(); ++p)
        for (uint32_t c = 0; c < inputPorts[p].channel_count; ++c)
            std::fill (inputPorts[p].data32[c], inputPorts[p].data32[c] + frames, 0.0f);

    EventLists lists { &queued, &outputValues };

    clap_process data {};
    data.steady_time = steadyTime;
    data.frames_count = frames;
    data.transport = nullptr;
    data.audio_inputs = inputPorts.data();
    data.audio_outputs = outputPorts.data();
    data.audio_inputs_count = (uint32_t) inputPorts.size();
    data.audio_outputs_count = (uint32_t) outputPorts.size();
    data.in_events = &lists.in;
    data.out_events = &lists.out;

    const auto status = instance->process (instance, &data);
    // Queued events are delivered once: each block starts with an empty queue.
    queued.clear();
    // steady_time counts every frame processed since construction, across reactivations.
    steadyTime += frames;
    inProcess = false;
    return status;
}

void ClapInstance::flush()
{
    // Without the params extension the queue is simply dropped.
    if (const auto* p = params())
    {
        EventLists lists { &queued, &outputValues };
        p->flush (instance, &lists.in, &lists.out);
    }

    queued.clear();
}

void ClapInstance::pumpMainThread()
{
    // A loop, because on_main_thread may ask for another callback while it runs.
    while (callbackRequested)
    {
        callbackRequested = false;
        instance->on_main_thread (instance);
    }
}

//==============================================================================
template <typename Extension>
static const Extension* extension (const clap_plugin* plugin, const char* id)
{
    // A null plug-in gives null, so each accessor below returns null when no plug-in was created.
    return plugin != nullptr ? static_cast<const Extension*> (plugin->get_extension (plugin, id)) : nullptr;
}

const clap_plugin_params* ClapInstance::params() const              { return extension<clap_plugin_params> (instance, CLAP_EXT_PARAMS); }
const clap_plugin_latency* ClapInstance::latencyExtension() const   { return extension<clap_plugin_latency> (instance, CLAP_EXT_LATENCY); }
const clap_plugin_tail* ClapInstance::tailExtension() const         { return extension<clap_plugin_tail> (instance, CLAP_EXT_TAIL); }
const clap_plugin_state* ClapInstance::stateExtension() const       { return extension<clap_plugin_state> (instance, CLAP_EXT_STATE); }
const clap_plugin_audio_ports* ClapInstance::audioPorts() const     { return extension<clap_plugin_audio_ports> (instance, CLAP_EXT_AUDIO_PORTS); }
const clap_plugin_preset_load* ClapInstance::presetLoad() const     { return extension<clap_plugin_preset_load> (instance, CLAP_EXT_PRESET_LOAD); }
const clap_plugin_gui* ClapInstance::gui() const                    { return extension<clap_plugin_gui> (instance, CLAP_EXT_GUI); }

uint32_t ClapInstance::latency() const
{
    const auto* l = latencyExtension();
    // A plug-in without the extension counts as having no latency.
    return l != nullptr ? l->get (instance) : 0;
}

uint32_t ClapInstance::tail() const
{
    const auto* t = tailExtension();
    return t != nullptr ? t->get (instance) : 0;
}

std::vector<clap_param_info> ClapInstance::parameterInfos() const
{
    std::vector<clap_param_info> infos;
    if (const auto* p = params())
    {
        for (uint32_t i = 0; i < p->count (instance); ++i)
        {
            clap_param_info info {};
            // Entries whose info cannot be read are skipped, so the list can be shorter than the
            // count.
            if (p->get_info (instance, i, &info))
                infos.push_back (info);
        }
    }
    return infos;
}

double ClapInstance::parameterValue (clap_id id) const
{
    // This sentinel comes back when there is no params extension, and also when get_value fails,
    // since its result is not checked.
    double value = -1.0e9;
    if (const auto* p = params())
        p->get_value (instance, id, &value);
    return value;
}

clap_id ClapInstance::parameterWithFlag (uint32_t flag) const
{
    // Every bit of flag must be set; the first match in the plug-in's order wins.
    for (const auto& info : parameterInfos())
        if ((info.flags & flag) == flag)
            return info.id;
    return CLAP_INVALID_ID;
}

clap_id ClapInstance::parameterNamed (const char* name) const
{
    for (const auto& info : parameterInfos())
        if (std::strcmp (info.name, name) == 0)
            return info.id;
    return CLAP_INVALID_ID;
}

std::vector<uint8_t> ClapInstance::saveState() const
{
    std::vector<uint8_t> bytes;
    clap_ostream stream { &bytes, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
    {
        auto& sink = *static_cast<std::vector<uint8_t>*> (s->ctx);
        sink.insert (sink.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
        return (int64_t) size;
    } };

    const auto* state = stateExtension();
    // A failed save returns an empty vector, the same as a plug-in with nothing to save.
    if (state == nullptr || ! state->save (instance, &stream))
        bytes.clear();
    return bytes;
}

bool ClapInstance::loadState (const std::vector<uint8_t>& bytes)
{
    struct Reader
    {
        const std::vector<uint8_t>* bytes;
        size_t position = 0;
    } reader { &bytes };

    // Served in small pieces, as a host reading a project file may.
    clap_istream stream { &reader, [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& r = *static_cast<Reader*> (s->ctx);
        // At most 7 bytes per read, and 0 at the end: 20 bytes arrive as 7, 7, 6, then 0.
        const auto n = std::min<uint64_t> ({ size, 7, r.bytes->size() - r.position });
        std::memcpy (buffer, r.bytes->data() + r.position, (size_t) n);
        r.position += (size_t) n;
        return (int64_t) n;
    } };

    const auto* state = stateExtension();
    return state != nullptr && state->load (instance, &stream);
}
