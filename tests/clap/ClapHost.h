#pragma once

#include <clap/clap.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

/** The .clap under test, opened once per process with dlopen and its clap_entry initialised.
    It is never closed: a plug-in's static objects may outlive the last instance. */
/** The ID the VST3 has for a parameter, which the CLAP keeps: the framework's string hash with
    the top bit clear. */
inline clap_id vst3ParameterId (const char* id)
{
    uint32_t hash = 0;
    for (const char* c = id; *c != 0; ++c)
        hash = 31u * hash + (uint32_t) (unsigned char) *c;
    return hash & 0x7fffffffu;
}

class ClapModule
{
public:
    /** The module named by the first command-line argument or SORVENDAL_CLAP (see ClapTestMain). */
    static ClapModule& get();
    static void setPath (std::string path);

    bool isLoaded() const noexcept { return entry != nullptr; }
    const std::string& getError() const noexcept { return error; }
    const clap_plugin_factory* pluginFactory() const;
    const void* factory (const char* id) const;
    const clap_plugin_descriptor* descriptor() const;

private:
    explicit ClapModule (const std::string& path);

    const clap_plugin_entry* entry = nullptr;
    std::string error;
};

/** One instance of the plug-in, hosted with nothing but the CLAP C API: the host side of the
    extensions a DAW offers (latency, params, state, thread check, log, preset load), an input
    event queue sorted by time, and audio ports laid out as the plug-in declares them (the main
    pair carries the audio; any further input port gets silence).

    Everything the audio path uses is sized in activate(), so process() itself allocates nothing
    on the host's side. */
class ClapInstance
{
public:
    ClapInstance();
    ~ClapInstance();

    ClapInstance (const ClapInstance&) = delete;
    ClapInstance& operator= (const ClapInstance&) = delete;

    const clap_plugin* plugin() const noexcept { return instance; }

    bool activate (double sampleRate, uint32_t maxBlock);
    void deactivate();
    bool isActive() const noexcept { return active; }
    double getSampleRate() const noexcept { return rate; }

    /** Deactivates and activates again with the same settings if the plug-in asked for it. */
    bool restartIfRequested();

    /** Queues a value for the next process() (or flush()), at `time` samples into that block. */
    void queueParameter (clap_id id, double value, uint32_t time = 0);

    /** Processes `frames` samples of the main ports (one pointer per channel; in may equal out). */
    clap_process_status process (const float* const* in, float* const* out, uint32_t frames);

    /** Hands the queued values over outside process(), as a host does while stopped. */
    void flush();

    /** Runs what the plug-in asked the main thread to do. */
    void pumpMainThread();

    // Extensions of the plug-in (null when it lacks one).
    const clap_plugin_params* params() const;
    const clap_plugin_latency* latencyExtension() const;
    const clap_plugin_tail* tailExtension() const;
    const clap_plugin_state* stateExtension() const;
    const clap_plugin_audio_ports* audioPorts() const;
    const clap_plugin_preset_load* presetLoad() const;
    const clap_plugin_gui* gui() const;

    uint32_t latency() const;
    uint32_t tail() const;
    std::vector<clap_param_info> parameterInfos() const;
    double parameterValue (clap_id id) const;
    /** The parameter with these flags (e.g. CLAP_PARAM_IS_BYPASS), or CLAP_INVALID_ID. */
    clap_id parameterWithFlag (uint32_t flag) const;
    clap_id parameterNamed (const char* name) const;

    std::vector<uint8_t> saveState() const;
    bool loadState (const std::vector<uint8_t>& bytes);

    // What the plug-in told the host.
    int latencyChangedCalls = 0;
    int restartRequests = 0;
    int paramRescans = 0;
    int presetsLoaded = 0;
    int presetErrors = 0;
    std::vector<std::string> logMessages;
    std::vector<clap_event_param_value> outputValues; // values the plug-in sent back

    uint32_t channelCount() const noexcept { return mainChannels; }

private:
    static const void* getExtension (const clap_host*, const char* id);
    static ClapInstance& self (const clap_host* host) { return *static_cast<ClapInstance*> (host->host_data); }

    clap_host host {};
    const clap_plugin* instance = nullptr;
    std::thread::id mainThread;
    bool inProcess = false;
    bool active = false;
    bool processing = false;
    bool restartRequested = false;
    bool callbackRequested = false;
    double rate = 0.0;
    uint32_t maxFrames = 0;
    uint32_t mainChannels = 2;
    int64_t steadyTime = 0;

    std::vector<clap_event_param_value> queued;
    std::vector<clap_event_param_value> delivering;

    // Port layout, read at activation.
    std::vector<clap_audio_buffer> inputPorts, outputPorts;
    std::vector<std::vector<float>> spareChannels;
    std::vector<std::vector<float*>> portPointers;
};
