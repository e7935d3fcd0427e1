// The CLAP plug-in as a CLAP host sees it, through nothing but the C API: descriptor, ports,
// parameters, latency, bypass, sample-accurate events, state and presets.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "ClapHost.h"
#include "ClapRender.h"
#include "Signals.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterTable.h"

namespace
{
// Each parameter's CLAP id is the same 31-based string hash the VST3 uses, with the top bit
// cleared, taken over the table's text id for that index, so the tests address parameters exactly
// as a host that knows the VST3 ids would.
clap_id idOf (ParameterTable::Index index) { return vst3ParameterId (ParameterTable::spec (index).id); }

// Renders a value as the plug-in's own text. The buffer starts zeroed and the call's result is
// ignored, so if the plug-in writes nothing the result is an empty string and the comparison that
// uses it fails instead of reading garbage.
std::string valueText (const ClapInstance& plugin, clap_id id, double value)
{
    char text[256] = {};
    plugin.params()->value_to_text (plugin.plugin(), id, value, text, sizeof (text));
    return text;
}
} // namespace

//==============================================================================
TEST (ClapPlugin, DescribesItselfWithOurIdAndFeatures)
{
    // The plug-in factory must exist and must hold exactly one plug-in, which is the one whose
    // descriptor the rest of the test inspects.
    const auto* factory = ClapModule::get().pluginFactory();
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);

    const auto* d = ClapModule::get().descriptor();
    EXPECT_STREQ (d->id, "audio.sorvendal.sorvendal");
    EXPECT_STREQ (d->name, "Sorvendal");

    std::vector<std::string> features;
    // The features array ends with a null pointer. Comparing whole vectors checks both the set of
    // features and their order.
    for (const char* const* f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "equalizer", "mixing", "stereo", "mono" }));
}

TEST (ClapPlugin, MainPortsAreStereoAndAnyFurtherInputIsNotMain)
{
    ClapInstance plugin;
    const auto* ports = plugin.audioPorts();
    ASSERT_NE (ports, nullptr);

    // Inputs are checked first, then outputs, with the same rules for each: port 0 is the main
    // stereo pair, and any later port must not claim to be main.
    for (bool isInput : { true, false })
    {
        const auto count = ports->count (plugin.plugin(), isInput);
        ASSERT_GE (count, 1u);

        for (uint32_t p = 0; p < count; ++p)
        {
            clap_audio_port_info info {};
            ASSERT_TRUE (ports->get (plugin.plugin(), p, isInput, &info));

            if (p == 0)
            {
                EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, (uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
                EXPECT_EQ (info.channel_count, 2u);
                EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
            }
            else
            {
                // A side input (the key) must never be taken for the main signal.
                EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u) << info.name;
                // Extra ports may only be inputs; this fails on the output pass if the plug-in
                // declares a second output.
                EXPECT_TRUE (isInput) << "an output beyond the main one: " << info.name;
            }
        }
    }
}

//==============================================================================
TEST (ClapParameters, ListEqualsTheTableWithTrueRangesFlagsAndTexts)
{
    ClapInstance plugin;
    const auto infos = plugin.parameterInfos();
    // The infos come back in table order, so index i of both lists must describe the same
    // parameter; a count mismatch stops the test before indexing past either end.
    ASSERT_EQ (infos.size(), (size_t) ParameterTable::count);

    for (int i = 0; i < ParameterTable::count; ++i)
    {
        const auto& spec = ParameterTable::entries[(size_t) i];
        const auto& info = infos[(size_t) i];
        SCOPED_TRACE (spec.id);

        EXPECT_EQ (info.id, vst3ParameterId (spec.id));
        EXPECT_STREQ (info.name, spec.name);
        // Compared as float, within a few ULPs, so a double range that rounds to the table's float
        // value still passes.
        EXPECT_FLOAT_EQ ((float) info.min_value, spec.minimum);
        EXPECT_FLOAT_EQ ((float) info.max_value, spec.maximum);
        EXPECT_FLOAT_EQ ((float) info.default_value, spec.defaultValue);
        // A fresh instance must report each parameter at its default, not just declare that
        // default.
        EXPECT_FLOAT_EQ ((float) plugin.parameterValue (info.id), spec.defaultValue);

        // Only toggles are stepped. A knob marked stepped would make hosts snap it to whole
        // values.
        const bool toggle = spec.text == ValueText::toggle;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, toggle);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, spec.automatable);
        // Exactly one parameter, the table's bypass entry, carries the bypass flag;
        // parameterWithFlag in the bypass test relies on finding that one.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, i == ParameterTable::bypass);
    }

    // The texts hosts show, and the way back from them.
    const std::pair<ParameterTable::Index, std::pair<double, const char*>> texts[] = {
        { ParameterTable::depth, { 2.8, "2.8dB" } },
        { ParameterTable::depth, { 18.0, "18.0dB" } },
        { ParameterTable::peakQ, { 67.0, "67.0" } },
        { ParameterTable::enrichment, { 42.0, "42%" } },
        { ParameterTable::bypass, { 1.0, "On" } },
        { ParameterTable::bypass, { 0.0, "Off" } },
    };
    // Each pair is checked both ways: the value must print as the text, and the text must parse
    // back to within 1e-4 of the value.
    for (const auto& [index, expected] : texts)
    {
        EXPECT_EQ (valueText (plugin, idOf (index), expected.first), expected.second);

        // Starts at -1, a value none of the expected pairs uses, so a parser that returns true
        // without writing fails the check.
        double back = -1.0;
        ASSERT_TRUE (plugin.params()->text_to_value (plugin.plugin(), idOf (index), expected.second, &back));
        EXPECT_NEAR (back, expected.first, 1.0e-4) << expected.second;
    }
}

//==============================================================================
struct RateAndBlock
{
    double rate;
    uint32_t block;
};

// Parameterised over rate and maximum block. The instantiation below names each case like
// "44100Hz_32".
class ClapActivation : public testing::TestWithParam<RateAndBlock> {};

// Every rate with small, usual and large blocks, and blocks of every length up to the maximum
// (hosts send what they have): the output is finite, carries the signal, and the latency at a
// rate does not depend on the block size.
TEST_P (ClapActivation, ProcessesBlocksOfAnyLengthUpToTheMaximum)
{
    const auto [rate, block] = GetParam();
    ClapInstance plugin;
    ASSERT_TRUE (plugin.activate (rate, block));

    // Static, so it survives across the parameterised cases in one run. The first case at a rate
    // records its latency and later cases at that rate must match it. If only one case per rate
    // runs, there is nothing to compare.
    static std::map<int, uint32_t> latencyAtRate;
    const auto latency = plugin.latency();
    if (latencyAtRate.count ((int) rate) != 0)
    {
        EXPECT_EQ (latency, latencyAtRate[(int) rate]);
    }
    latencyAtRate[(int) rate] = latency;

    // 0.4 s of signal plus the latency, so that 0.4 s of delayed output can be checked once the
    // first latency samples are skipped.
    const size_t length = (size_t) (0.4 * rate) + latency;
    const auto input = stereo (Signals::bassAndNoise (length, rate, 5));

    std::vector<uint32_t> lengths;
    uint32_t next = 1;
    for (size_t done = 0; done < length;)
    {
        const auto n = (uint32_t) std::min<size_t> ({ next, block, length - done });
        lengths.push_back (n);
        done += n;
        // The next length is next * 3 mod (block + 1), plus 1, so it stays within 1..block. With
        // block 32 it runs 1, 4, 13, 7, 22, 1 and repeats. The min above also caps each length at
        // what remains.
        next = next * 3 % (block + 1) + 1;
    }

    const auto output = render (plugin, input, lengths);
    for (const auto& channel : output)
    {
        EXPECT_TRUE (Signals::allFinite (channel));
        // Skips the first latency samples, which hold only delay. The remaining output must peak
        // above -20 dBFS, showing the signal came through.
        EXPECT_GT (Signals::peakDb (channel.data() + latency, length - latency), -20.0);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ClapActivation,
                          testing::Values (RateAndBlock { 44100.0, 32 }, RateAndBlock { 44100.0, 512 }, RateAndBlock { 44100.0, 4096 },
                                           RateAndBlock { 48000.0, 64 }, RateAndBlock { 48000.0, 512 }, RateAndBlock { 48000.0, 2048 },
                                           RateAndBlock { 96000.0, 128 }, RateAndBlock { 96000.0, 1024 }, RateAndBlock { 96000.0, 8192 }),
                          [] (const testing::TestParamInfo<RateAndBlock>& p)
                          { return std::to_string ((int) p.param.rate) + "Hz_" + std::to_string (p.param.block); });

//==============================================================================
// What the plug-in reports is what it does, in both latency modes, and the host hears of every
// change the way CLAP wants it: a restart request while active, latency.changed while activating.
TEST (ClapLatency, ReportedEqualsMeasuredByCorrelationInBothModes)
{
    // A fresh instance for each rate, activated with 512-sample blocks.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ClapInstance plugin;
        ASSERT_TRUE (plugin.activate (rate, 512));

        // The sequence 0, 1, 0 switches into low latency and back again, so both directions of the
        // change are checked against a running plug-in.
        for (int lowLatency : { 0, 1, 0 })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, low latency " + std::to_string (lowLatency));
            const auto before = plugin.latency();
            const auto changedCallsBefore = plugin.latencyChangedCalls;

            // The switch as a host sends it while the plug-in runs; then the restart it may ask for.
            const std::vector<float> silence (512, 0.0f);
            // Both input channels point at the same silent buffer. The scratch outputs are thrown
            // away; this block only carries the switch.
            const float* in[] = { silence.data(), silence.data() };
            std::vector<float> scratchL (512), scratchR (512);
            float* out[] = { scratchL.data(), scratchR.data() };
            plugin.queueParameter (idOf (ParameterTable::lowLatency), lowLatency);
            plugin.process (in, out, 512);
            // If the plug-in asked for a restart when the switch arrived, this deactivates and
            // activates it again with the same rate and block. The new latency is read after that.
            plugin.restartIfRequested();

            const auto reported = plugin.latency();
            // latency.changed is only required when the reported value actually moved. An
            // unchanged latency may be reported without a call.
            if (reported != before)
            {
                EXPECT_GT (plugin.latencyChangedCalls, changedCallsBefore) << "latency changed without latency.changed";
            }

            // The correlation search reaches 50 ms past the reported latency. For example, a
            // reported 1024 at 48000 Hz gives 1024 + 2400 = 3424.
            const int maxLag = (int) reported + (int) (0.05 * rate);
            const size_t window = 16384;
            // Long enough to hold the largest lag, the 16384-sample correlation window and 4096
            // more samples.
            const size_t length = (size_t) maxLag + window + 4096;
            const auto input = stereo (Signals::noise (length, 0.3f, 11));
            const auto output = render (plugin, input, blocksOf (length, 512));

            const int measured = Signals::delayByCorrelation (input[0], output[0], maxLag, (size_t) maxLag + 2048, window);
            // The measured delay must match the reported latency exactly, not just approximately.
            EXPECT_EQ (measured, (int) reported);
            std::printf ("CLAP latency at %d Hz, %s: reported %u, measured %d\n", (int) rate,
                         lowLatency != 0 ? "low latency" : "normal", reported, measured);
        }
    }
}

//==============================================================================
// With the host's bypass switch (found by its flag, as a host finds it) the output is the input
// delayed by the reported latency, sample for sample, once the crossfade is over.
TEST (ClapBypass, NullsAgainstTheInputDelayedByTheLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ClapInstance plugin;
        ASSERT_TRUE (plugin.activate (rate, 512));
        // The bypass is found by its flag, as a host would, rather than by the table index.
        const auto bypass = plugin.parameterWithFlag (CLAP_PARAM_IS_BYPASS);
        ASSERT_NE (bypass, CLAP_INVALID_ID);
        const auto latency = plugin.latency();

        const size_t length = latency + (size_t) (0.5 * rate);
        const auto input = stereo (Signals::bassAndNoise (length, rate, 3));
        // The bypass is queued at time 0 of the first block, so bypass is on from the very first
        // sample rendered.
        const auto output = render (plugin, input, blocksOf (length, 512),
                                    [&] (size_t b, size_t) { if (b == 0) plugin.queueParameter (bypass, 1.0); });

        // Comparison starts 50 ms after the latency, leaving room for the bypass crossfade.
        const size_t settled = latency + (size_t) (0.05 * rate);
        double worst = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = settled; i < length; ++i)
                worst = std::max (worst, (double) std::abs (output[c][i] - input[c][i - latency]));

        // An exact null would make log10(0) undefined, so it is reported as -400 dB instead.
        const double nullDb = worst > 0.0 ? 20.0 * std::log10 (worst) : -400.0;
        std::printf ("CLAP bypass at %d Hz: largest difference from the delayed input %.1f dBFS\n", (int) rate, nullDb);
        EXPECT_LT (nullDb, -120.0) << "at " << rate << " Hz";
    }
}

//==============================================================================
// A value sent at sample t of a block reaches the processor at sample t: the output equals that
// of a host that split the block at t itself. The switches act on that very sample (the knobs
// act from the processor's next analysis frame, in any format, so for them the split is the test).
TEST (ClapEvents, AParameterChangeMidBlockTakesEffectAtItsSample)
{
    constexpr double rate = 48000.0;
    const size_t length = 48000;
    const auto input = stereo (Signals::bassAndNoise (length, rate, 9));

    struct Change
    {
        ParameterTable::Index parameter;
        double value;
        uint32_t time; // inside block 40 of 512
        bool actsOnItsSample;
    };
    // Two switches expected to act on their exact sample, and two knobs that only need to match
    // the split render. The times range from 1 to 391, always strictly inside the 512-sample
    // block.
    const Change changes[] = { { ParameterTable::bypass, 1.0, 200, true }, { ParameterTable::delta, 1.0, 1, true },
                               { ParameterTable::depth, 14.0, 77, false }, { ParameterTable::enrichment, 100.0, 391, false } };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (ParameterTable::spec (change.parameter).id);
        constexpr size_t block = 40;
        // The absolute sample where the change lands. For the bypass at 200, this is 40 * 512 +
        // 200 = 20680.
        const size_t at = block * 512 + change.time;

        // Three fresh instances for each change, so no change leaks into the next one's renders.
        ClapInstance inBlock, split, without;
        for (auto* p : { &inBlock, &split, &without })
            ASSERT_TRUE (p->activate (rate, 512));

        const auto sent = render (inBlock, input, blocksOf (length, 512), [&] (size_t b, size_t)
        {
            if (b == block)
                inBlock.queueParameter (idOf (change.parameter), change.value, change.time);
        });

        // The same, with the host cutting the block at the event.
        auto lengths = blocksOf (length, 512);
        // Block 40 is cut into change.time samples and 512 - change.time samples, so the total
        // length is unchanged. For the bypass, that is 200 and then 312, and every later block
        // index moves up by one. A time of 0 or 512 would create an empty block.
        lengths[block] = change.time;
        lengths.insert (lengths.begin() + block + 1, 512 - change.time);
        const auto cut = render (split, input, lengths, [&] (size_t b, size_t)
        {
            // In the split render the value arrives at time 0 of the second half of the cut block,
            // which is the same absolute sample the in-block event targets.
            if (b == block + 1)
                split.queueParameter (idOf (change.parameter), change.value, 0);
        });
        // The unchanged render uses the same cut lengths as the split one, so any difference from
        // it comes from the parameter change alone and not from where the blocks were cut.
        const auto unchanged = render (without, input, lengths);

        size_t firstDifference = length;
        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < length; ++i)
            {
                // The in-block and split renders must match exactly, float for float, on every
                // sample of both channels.
                ASSERT_EQ (sent[c][i], cut[c][i]) << "channel " << c << " sample " << i;
                // Records the earliest sample, on either channel, where the change made any
                // difference.
                if (sent[c][i] != unchanged[c][i])
                    firstDifference = std::min (firstDifference, i);
            }
        }

        // Nothing may change before the event's sample. The next check requires that something
        // changed at all.
        EXPECT_GE (firstDifference, at);
        EXPECT_LT (firstDifference, length) << "the change did nothing";
        if (change.actsOnItsSample)
        {
            EXPECT_EQ (firstDifference, at);
        }
    }
}

//==============================================================================
TEST (ClapState, SavedAndRestoredGivesTheSameOutput)
{
    constexpr double rate = 44100.0;
    ClapInstance original;
    const std::pair<ParameterTable::Index, double> settings[] = {
        { ParameterTable::depth, 9.5 }, { ParameterTable::peakQ, 48.0 }, { ParameterTable::enrichment, 81.0 }, { ParameterTable::delta, 1.0 }
    };
    for (const auto& [index, value] : settings)
        original.queueParameter (idOf (index), value);
    // Hands the queued values to the plug-in while it is inactive, so the state saved next already
    // holds them.
    original.flush();

    const auto saved = original.saveState();
    ASSERT_FALSE (saved.empty());

    // restored receives the saved state; fresh keeps its defaults and serves as the control.
    ClapInstance restored, fresh;
    ASSERT_TRUE (restored.loadState (saved));
    for (const auto& [index, value] : settings)
        EXPECT_NEAR (restored.parameterValue (idOf (index)), value, 1.0e-4);

    const size_t length = (size_t) rate;
    const auto input = stereo (Signals::bassAndNoise (length, rate, 4));
    Channels outputs[3];
    int n = 0;
    // All three are activated with the same settings and fed the same input, so any output
    // difference comes from the parameter values alone.
    for (auto* p : { &original, &restored, &fresh })
    {
        ASSERT_TRUE (p->activate (rate, 512));
        outputs[n++] = render (*p, input, blocksOf (length, 512));
    }

    EXPECT_EQ (outputs[0], outputs[1]);
    // Without this, equal outputs could also mean the settings made no audible difference.
    EXPECT_NE (outputs[0], outputs[2]) << "the state changed nothing audible";
    // Saving the restored instance must give back the same bytes, so a save and load round trip
    // loses nothing.
    EXPECT_EQ (restored.saveState(), saved);
}

//==============================================================================
TEST (ClapPresets, DiscoveryListsTheFactoryPresetsAndPresetLoadAppliesThem)
{
    const auto* factory = static_cast<const clap_preset_discovery_factory*> (ClapModule::get().factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE (factory, nullptr);
    // The preset discovery factory must offer exactly one provider, which index 0 then names.
    ASSERT_EQ (factory->count (factory), 1u);

    struct Index
    {
        std::vector<clap_preset_discovery_location> locations;
        std::vector<std::pair<std::string, std::string>> presets; // name, load key
        std::vector<std::string> pluginIds;
    } index;

    clap_preset_discovery_indexer indexer {};
    // The indexer accepts every file type and soundpack and offers no extensions. Only the
    // locations it is told about are kept.
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "sorvendal-clap-tests";
    indexer.indexer_data = &index;
    indexer.declare_filetype = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; };
    indexer.declare_location = [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l)
    {
        // Each declared location is copied into the test's Index through the indexer's data
        // pointer.
        static_cast<Index*> (i->indexer_data)->locations.push_back (*l);
        return true;
    };
    indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; };
    indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };

    const auto* descriptor = factory->get_descriptor (factory, 0);
    const auto* provider = factory->create (factory, &indexer, descriptor->id);
    ASSERT_NE (provider, nullptr);
    // The provider declares its locations during init. Exactly one is expected, of the plug-in
    // kind, meaning its presets live inside the plug-in rather than in files.
    ASSERT_TRUE (provider->init (provider));
    ASSERT_EQ (index.locations.size(), 1u);
    EXPECT_EQ (index.locations[0].kind, (uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);

    clap_preset_discovery_metadata_receiver receiver {};
    receiver.receiver_data = &index;
    receiver.on_error = [] (const clap_preset_discovery_metadata_receiver*, int32_t, const char*) {};
    // Every preset the provider reports arrives here as a name and a load key, kept in the order
    // reported. The other metadata callbacks ignore what they receive.
    receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
    {
        static_cast<Index*> (r->receiver_data)->presets.emplace_back (name, key);
        return true;
    };
    receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
    { static_cast<Index*> (r->receiver_data)->pluginIds.push_back (std::string (id->abi) + ":" + id->id); };
    receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver*, uint32_t) {};
    receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_description = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
    receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};

    // This call makes the provider report its presets through the receiver. The provider is
    // destroyed right afterwards, once the metadata has been gathered.
    ASSERT_TRUE (provider->get_metadata (provider, index.locations[0].kind, index.locations[0].location, &receiver));
    provider->destroy (provider);

    // Presets must come out in the same order as FactoryPresets::all, each one tied to this
    // plug-in's CLAP id.
    ASSERT_EQ (index.presets.size(), FactoryPresets::all.size());
    for (size_t i = 0; i < index.presets.size(); ++i)
    {
        EXPECT_EQ (index.presets[i].first, FactoryPresets::all[i].name);
        EXPECT_EQ (index.pluginIds[i], "clap:audio.sorvendal.sorvendal");
    }

    // Each preset loads by its key and sets the three sound controls, nothing else.
    ClapInstance plugin;
    ASSERT_NE (plugin.presetLoad(), nullptr);
    for (size_t i = 0; i < index.presets.size(); ++i)
    {
        // Loaded from last to first: with n presets, the first pass loads all[n - 1]. Each
        // preset's name is used as the load key.
        const auto& preset = FactoryPresets::all[(size_t) (index.presets.size() - 1 - i)];
        ASSERT_TRUE (plugin.presetLoad()->from_location (plugin.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.name));
        // Runs whatever the plug-in asked to do on the main thread before the parameter values are
        // read.
        plugin.pumpMainThread();
        EXPECT_NEAR (plugin.parameterValue (idOf (ParameterTable::depth)), preset.depthDb, 1.0e-4) << preset.name;
        EXPECT_NEAR (plugin.parameterValue (idOf (ParameterTable::peakQ)), preset.peakQ, 1.0e-4) << preset.name;
        EXPECT_NEAR (plugin.parameterValue (idOf (ParameterTable::enrichment)), preset.enrichmentPercent, 1.0e-4) << preset.name;
        // Loading a preset must leave bypass off.
        EXPECT_EQ (plugin.parameterValue (idOf (ParameterTable::bypass)), 0.0);
    }
    EXPECT_EQ (plugin.presetsLoaded, (int) index.presets.size());

    // An unknown name must be refused and counted as exactly one preset error.
    EXPECT_FALSE (plugin.presetLoad()->from_location (plugin.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "No such preset"));
    EXPECT_EQ (plugin.presetErrors, 1);
}

//==============================================================================
// The tail is honest both ways: after the input stops, nothing above -120 dBFS comes out once
// the reported tail is over, and the tail is not much longer than what does come out. In both
// latency modes, with the deepest, narrowest cuts and full enrichment on loud bass.
TEST (ClapTail, CoversWhatComesOutAfterTheInputStopsAndLittleMore)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        for (int lowLatency : { 0, 1 })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, low latency " + std::to_string (lowLatency));
            ClapInstance plugin;
            const std::pair<ParameterTable::Index, double> settings[] = { { ParameterTable::peakQ, 100.0 }, { ParameterTable::depth, 18.0 },
                                                                          { ParameterTable::enrichment, 100.0 }, { ParameterTable::lowLatency, lowLatency } };
            for (const auto& [index, value] : settings)
                plugin.queueParameter (idOf (index), value);
            // The settings reach the plug-in while it is inactive, before activation.
            plugin.flush();
            ASSERT_TRUE (plugin.activate (rate, 512));

            const size_t inputEnd = (size_t) rate;
            const size_t length = inputEnd + (size_t) (2.0 * rate);
            auto loudBass = Signals::bassAndNoise (length, rate, 2);
            for (auto& x : loudBass)
                x *= 1.5f;
            // One second of bass and noise at 1.5 times its level, followed by two seconds of
            // silence. At 44100 Hz, the input ends at sample 44100 and the total is 132300
            // samples.
            std::fill (loudBass.begin() + (long) inputEnd, loudBass.end(), 0.0f);

            const auto output = render (plugin, stereo (loudBass), blocksOf (length, 512));
            const auto tail = plugin.tail();

            // If nothing after the input's end rises above 1e-6 (-120 dBFS), this stays 0. The
            // second check then needs inputEnd + tail < 0.05 * rate, which cannot hold, so a tail
            // with no sound in it fails.
            size_t lastAudible = 0;
            for (const auto& channel : output)
                for (size_t i = inputEnd; i < length; ++i)
                    if (std::abs (channel[i]) > 1.0e-6f)
                        lastAudible = std::max (lastAudible, i);

            EXPECT_LT (lastAudible, inputEnd + tail) << "sound after the tail";
            // The tail may overshoot the last audible sample by less than 50 ms, which is 2205
            // samples at 44100 Hz.
            EXPECT_LT (inputEnd + tail, lastAudible + (size_t) (0.05 * rate)) << "tail much longer than the sound";
            // The printed figure counts samples from the input's end through the last one above
            // 1e-6.
            std::printf ("CLAP tail at %d Hz%s: %u samples, output below -120 dBFS from %zu samples after the input\n", (int) rate,
                         lowLatency != 0 ? ", low latency" : "", tail, lastAudible + 1 - inputEnd);
        }
    }
}
