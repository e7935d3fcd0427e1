// The real-time test through our CLAP host: the .clap's process() (the wrapper, its splitting
// of blocks at events, and the processor) under the RealtimeSanitizer, at every block length.
//
// A changed value reaches the processor through the framework's parameter listeners, which take
// the parameter's listener lock (uncontended; the framework's VST3 wrapper does the same for
// every host change). The sanitizer cannot tell that lock from a contended one, so, as in the
// processor's own real-time test, changed values arrive outside the real-time scope (a flush
// between blocks); inside it, events at unchanged values still make the wrapper split the block
// at their samples.

#include <gtest/gtest.h>

#include <random>

#include "ClapHost.h"
#include "RealtimeScope.h"
#include "Signals.h"
#include "processor/ParameterTable.h"

namespace
{
struct Configuration
{
    double sampleRate;
    uint32_t maximumBlockSize;
};

class ClapProcessRealtime : public testing::TestWithParam<Configuration> {};
} // namespace

// The detector reaches into the dlopened plug-in, or a pass below would mean nothing: saving
// the state allocates inside the .clap.
TEST (ClapRealtimeDetector, CatchesAnAllocationInsideThePlugin)
{
    EXPECT_DEATH ({
        ClapInstance plugin;
        RealtimeScope scope;
        plugin.saveState();
    }, "Real-time violation");
}

TEST_P (ClapProcessRealtime, NoAllocationLockOrBlockingCallForAnyBlockLengthAndSplit)
{
    const auto config = GetParam();
    ClapInstance plugin;
    ASSERT_TRUE (plugin.activate (config.sampleRate, config.maximumBlockSize));

    const auto music = Signals::bassAndNoise ((size_t) config.sampleRate, config.sampleRate, 8);
    std::vector<float> inL (config.maximumBlockSize), inR (config.maximumBlockSize), outL (config.maximumBlockSize), outR (config.maximumBlockSize);
    const float* in[] = { inL.data(), inR.data() };
    float* out[] = { outL.data(), outR.data() };
    size_t position = 0;

    auto fill = [&] (uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i, position = (position + 1) % music.size())
        {
            inL[i] = music[position];
            inR[i] = 0.9f * music[position];
        }
    };

    // A second of playback first, so everything that settles has settled.
    for (size_t done = 0; done < (size_t) config.sampleRate; done += config.maximumBlockSize)
    {
        fill (config.maximumBlockSize);
        plugin.process (in, out, config.maximumBlockSize);
    }

    const ParameterTable::Index moving[] = { ParameterTable::depth, ParameterTable::peakQ, ParameterTable::enrichment,
                                             ParameterTable::bypass, ParameterTable::delta };
    std::mt19937 random (17);
    int blocks = 0;

    for (uint32_t length = 1; length <= config.maximumBlockSize; length += (length < 512 ? 1 : 37))
    {
        // New values between blocks, outside the scope.
        if (blocks % 3 == 0)
        {
            const auto index = moving[random() % (blocks % 60 == 0 ? 5 : 3)];
            const auto& spec = ParameterTable::spec (index);
            const double value = spec.minimum + (spec.maximum - spec.minimum) * (double) (random() % 1001) / 1000.0;
            plugin.queueParameter (vst3ParameterId (spec.id), spec.text == ValueText::toggle ? std::round (value) : value);
            plugin.flush();
        }

        // Up to three events inside the block, at sorted times: each one splits the block there.
        for (int e = 0; e < 3; ++e)
        {
            const auto id = vst3ParameterId (ParameterTable::spec (moving[random() % 5]).id);
            plugin.queueParameter (id, plugin.parameterValue (id), (uint32_t) (random() % length));
        }

        fill (length);
        {
            RealtimeScope scope;
            plugin.process (in, out, length);
        }
        ++blocks;
    }

    EXPECT_TRUE (Signals::allFinite (outL) && Signals::allFinite (outR));
    EXPECT_GE (blocks, (int) std::min<uint32_t> (512, config.maximumBlockSize));
}

INSTANTIATE_TEST_SUITE_P (Configurations, ClapProcessRealtime,
                          testing::Values (Configuration { 44100.0, 512 }, Configuration { 48000.0, 4096 },
                                           Configuration { 96000.0, 1024 }, Configuration { 192000.0, 8192 }),
                          [] (const testing::TestParamInfo<Configuration>& p)
                          { return std::to_string ((int) p.param.sampleRate) + "Hz_max" + std::to_string (p.param.maximumBlockSize); });
