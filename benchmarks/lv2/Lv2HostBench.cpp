// The cost of an LV2 plug-in as a host pays it: run() of any installed plug-in, looked up by URI,
// on a fixed stereo bass signal at 48 kHz, so that Sorvendal and a peer can be timed the same way
// in one run. lv2bench cannot do this: it offers no options feature, which Sorvendal requires.
//
//   sorvendal-lv2-bench URI [--bundle DIR] [--block N] [--seconds S] [--warmup S] [--rate HZ]
//
// It prints one line of key=value figures. The thread's CPU clock is timed around the run loop
// (the input is rendered beforehand); the process clock is shown too, so that work a plug-in
// hands to other threads would show as a gap between the two. It exits non-zero when the
// plug-in cannot be loaded, needs a feature we lack, or leaves its input unchanged or silent,
// since a figure for a plug-in that did nothing would be no figure at all.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "sorvendal-lv2-bench: %s\n", message.c_str());
    std::exit (1);
}

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// URIDs handed out in order; the map lives as long as the plug-in, as hosts must keep it.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris { "" };

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        auto [it, added] = self.ids.emplace (uri, (LV2_URID) self.uris.size());
        if (added)
            self.uris.emplace_back (uri);
        return it->second;
    }

    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto& self = *static_cast<UridMap*> (handle);
        return id > 0 && id < self.uris.size() ? self.uris[id].c_str() : nullptr;
    }
};

// A deterministic bass line: a 55 Hz saw and sine, its level stepping every quarter second and
// its pitch moving by a fifth every second, so dynamics and harmonics stages both have work.
// The right channel lags a little and is quieter, so the two channels are not identical.
std::vector<float> bassSignal (size_t frames, double rate, int channel)
{
    std::vector<float> out (frames);
    const double levels[] = { 0.5, 0.2, 0.7, 0.35, 0.6, 0.1 };
    double phase = channel * 0.1;
    for (size_t n = 0; n < frames; ++n)
    {
        const double t = (double) n / rate;
        const double hz = ((size_t) t % 2 == 0) ? 55.0 : 82.5;
        phase += hz / rate;
        phase -= std::floor (phase);
        const double saw = 2.0 * phase - 1.0;
        const double sine = std::sin (2.0 * M_PI * phase);
        const double level = levels[(size_t) (t * 4.0) % 6] * (channel == 0 ? 1.0 : 0.8);
        out[n] = (float) (level * (0.4 * saw + 0.6 * sine));
    }
    return out;
}

struct Options
{
    std::string uri, bundle;
    uint32_t block = 512;
    double seconds = 20.0, warmup = 2.0, rate = 48000.0;
};

Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                fail ("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--bundle") o.bundle = value();
        else if (arg == "--block") o.block = (uint32_t) std::atoi (value());
        else if (arg == "--seconds") o.seconds = std::atof (value());
        else if (arg == "--warmup") o.warmup = std::atof (value());
        else if (arg == "--rate") o.rate = std::atof (value());
        else if (arg[0] == '-') fail ("unknown option " + arg);
        else o.uri = arg;
    }
    if (o.uri.empty())
        fail ("usage: sorvendal-lv2-bench URI [--bundle DIR] [--block N] [--seconds S] [--warmup S] [--rate HZ]");
    if (o.block == 0 || o.seconds <= 0.0 || o.warmup < 0.0 || o.rate <= 0.0)
        fail ("block, seconds and rate must be positive");
    return o;
}
} // namespace

int main (int argc, char** argv)
{
    const auto opt = parse (argc, argv);

    // Without --bundle the world reads LV2_PATH, so the caller decides which build is loaded.
    LilvWorld* world = lilv_world_new();
    if (opt.bundle.empty())
        lilv_world_load_all (world);
    else
    {
        std::string dir = opt.bundle;
        if (dir.back() != '/')
            dir += '/';
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, dir.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
    }

    LilvNode* uri = lilv_new_uri (world, opt.uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
        fail ("plug-in not found: " + opt.uri);

    // What LV2 hosts commonly offer an effect: URIDs, block-size options and the promise of
    // bounded blocks, which is what Sorvendal's manifest requires.
    UridMap urids;
    LV2_URID_Map map { &urids, UridMap::map };
    LV2_URID_Unmap unmap { &urids, UridMap::unmap };
    const auto block = (int32_t) opt.block;
    const auto rate = (float) opt.rate;
    const LV2_URID intType = UridMap::map (&urids, LV2_ATOM__Int);
    const LV2_URID floatType = UridMap::map (&urids, LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &block },
        { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &block },
        { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &block },
        { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature defaultStateFeature { LV2_STATE__loadDefaultState, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                      &defaultStateFeature, nullptr };

    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, i, required)
    {
        const char* feature = lilv_node_as_uri (lilv_nodes_get (required, i));
        if (std::none_of (features, features + 5, [&] (auto* f) { return std::strcmp (f->URI, feature) == 0; }))
            fail (std::string ("plug-in requires a feature this host lacks: ") + feature);
    }
    lilv_nodes_free (required);

    LilvInstance* instance = lilv_plugin_instantiate (plugin, opt.rate, features);
    if (instance == nullptr)
        fail ("instantiation failed: " + opt.uri);

    // A plug-in that asks for its default state gets it before it runs, as the feature promises.
    LilvNode* defaultState = lilv_new_uri (world, LV2_STATE__loadDefaultState);
    if (lilv_plugin_has_feature (plugin, defaultState))
    {
        LilvState* state = lilv_state_new_from_world (world, &map, uri);
        if (state == nullptr)
            fail ("plug-in asks for its default state but declares none");
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        lilv_state_free (state);
    }
    lilv_node_free (defaultState);

    // Ports: the first two audio inputs and outputs carry the stereo signal; further audio
    // inputs (a key) get silence, further outputs a scratch buffer. Controls sit at their
    // defaults, atom inputs hold an empty sequence, atom outputs room for what a plug-in writes.
    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    LilvNode* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);
    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    std::vector<float> mins (portCount), maxs (portCount), defaults (portCount);
    lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());

    const size_t warmupFrames = (size_t) (opt.warmup * opt.rate) / opt.block * opt.block;
    const size_t timedFrames = std::max<size_t> (1, (size_t) (opt.seconds * opt.rate) / opt.block) * opt.block;
    const size_t totalFrames = warmupFrames + timedFrames;
    const std::vector<float> source[2] = { bassSignal (totalFrames, opt.rate, 0), bassSignal (totalFrames, opt.rate, 1) };
    std::vector<float> result[2] = { std::vector<float> (totalFrames), std::vector<float> (totalFrames) };

    constexpr uint32_t atomCapacity = 65536;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls (portCount, 0.0f);
    std::vector<std::unique_ptr<uint64_t[]>> atomStorage;
    std::vector<LV2_Atom_Sequence*> atomIns, atomOuts;

    for (uint32_t p = 0; p < portCount; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& list = input ? audioIn : audioOut;
            list.emplace_back (opt.block, 0.0f);
            lilv_instance_connect_port (instance, p, list.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[p] = std::isnan (defaults[p]) ? (std::isnan (mins[p]) ? 0.0f : mins[p]) : defaults[p];
            lilv_instance_connect_port (instance, p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atomStorage.emplace_back (new uint64_t[atomCapacity / sizeof (uint64_t)] {});
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomStorage.back().get());
            (input ? atomIns : atomOuts).push_back (sequence);
            lilv_instance_connect_port (instance, p, sequence);
        }
        else if (! lilv_port_has_property (plugin, port, optional))
            fail ("port " + std::to_string (p) + " is of a kind this host cannot connect");
    }
    if (audioIn.size() < 2 || audioOut.size() < 2)
        fail ("not a stereo effect: " + std::to_string (audioIn.size()) + " audio inputs, "
              + std::to_string (audioOut.size()) + " outputs");

    const LV2_URID sequenceType = map.map (&urids, LV2_ATOM__Sequence);
    const LV2_URID chunkType = map.map (&urids, LV2_ATOM__Chunk);
    auto runBlock = [&] (size_t start) {
        // The atom buffers are reset every cycle, as a host must: the plug-in may have written them.
        for (auto* sequence : atomIns)
            *sequence = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
        for (auto* sequence : atomOuts)
            *sequence = { { atomCapacity - sizeof (LV2_Atom), chunkType }, { 0, 0 } };
        for (int c = 0; c < 2; ++c)
            std::memcpy (audioIn[c].data(), source[c].data() + start, opt.block * sizeof (float));
        lilv_instance_run (instance, opt.block);
        for (int c = 0; c < 2; ++c)
            std::memcpy (result[c].data() + start, audioOut[c].data(), opt.block * sizeof (float));
    };

    lilv_instance_activate (instance);
    for (size_t start = 0; start < warmupFrames; start += opt.block)
        runBlock (start);

    const double threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    for (size_t start = warmupFrames; start < totalFrames; start += opt.block)
        runBlock (start);
    const double threadCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart;
    const double processCpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    lilv_instance_deactivate (instance);

    // The output is compared with the input delayed by the latency the plug-in reports, over
    // the timed part, to prove the time was spent changing the sound.
    size_t latency = 0;
    if (lilv_plugin_has_latency (plugin))
        latency = (size_t) std::max (0.0f, controls[lilv_plugin_get_latency_port_index (plugin)]);
    double outEnergy = 0.0, inEnergy = 0.0, diffEnergy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (size_t n = std::max (warmupFrames, latency); n < totalFrames; ++n)
        {
            const double out = result[c][n], in = source[c][n - latency];
            outEnergy += out * out;
            inEnergy += in * in;
            diffEnergy += (out - in) * (out - in);
        }
    auto db = [] (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); };
    const double outDb = db (outEnergy / inEnergy), diffDb = db (diffEnergy / inEnergy);

    const double audioSeconds = (double) timedFrames / opt.rate;
    std::printf ("uri=%s bundle=%s block=%u rate=%.0f seconds=%.2f cpu_ms_per_s=%.3f realtime_x=%.1f "
                 "process_cpu_ms_per_s=%.3f latency=%zu out_vs_in_db=%.2f change_vs_in_db=%.2f\n",
                 opt.uri.c_str(), lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), opt.block,
                 opt.rate, audioSeconds, 1000.0 * threadCpu / audioSeconds, audioSeconds / threadCpu,
                 1000.0 * processCpu / audioSeconds, latency, outDb, diffDb);

    lilv_instance_free (instance);
    for (auto* node : { audioClass, controlClass, atomClass, inputClass, optional, uri })
        lilv_node_free (node);
    lilv_world_free (world);

    if (! std::isfinite (outDb) || outDb < -60.0)
        fail ("the output is silent or not finite: the timing is not of real processing");
    if (diffDb < -60.0)
        fail ("the output equals the input: the plug-in did not process");
    return 0;
}
