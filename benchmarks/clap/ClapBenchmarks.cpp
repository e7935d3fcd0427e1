// The cost of the CLAP plug-in as a CLAP host pays it: process() of the built .clap through our
// CLAP host, plain and with automation (three parameter events inside every block, each of
// which makes the wrapper split the block). Compare with sorvendal-bench's figure for the
// processor alone at the same rate and block size.
//
//   sorvendal-clap-bench PATH/Sorvendal.clap [benchmark options]

#include <benchmark/benchmark.h>

#include <cstdio>

#include "ClapHost.h"
#include "Signals.h"
#include "processor/ParameterTable.h"

namespace
{
void clapProcess (benchmark::State& state, bool automated)
{
    const double rate = (double) state.range (0);
    const auto block = (uint32_t) state.range (1);

    ClapInstance plugin;
    if (! plugin.activate (rate, block))
    {
        state.SkipWithError ("activation failed");
        return;
    }

    const auto music = Signals::bassAndNoise ((size_t) rate, rate, 1);
    std::vector<float> outL (block), outR (block);
    float* out[] = { outL.data(), outR.data() };
    const auto depth = vst3ParameterId (ParameterTable::spec (ParameterTable::depth).id);
    const auto enrichment = vst3ParameterId (ParameterTable::spec (ParameterTable::enrichment).id);
    size_t position = 0;
    int blocks = 0;

    for (auto _ : state)
    {
        if (position + block > music.size())
            position = 0;
        const float* in[] = { music.data() + position, music.data() + position };
        position += block;

        if (automated)
        {
            state.PauseTiming();
            const double t = (double) (blocks % 200) / 200.0;
            plugin.queueParameter (depth, 2.0 + 8.0 * t, block / 4);
            plugin.queueParameter (enrichment, 30.0 + 40.0 * t, block / 2);
            plugin.queueParameter (depth, 2.5 + 8.0 * t, 3 * block / 4);
            state.ResumeTiming();
        }

        plugin.process (in, out, block);
        ++blocks;
        benchmark::DoNotOptimize (outL.data());
    }

    // Milliseconds of CPU per second of audio, as sorvendal-bench reports the processor.
    state.counters["ms_per_s"] = benchmark::Counter ((double) block / (rate * 1.0e3), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ClapPlain (benchmark::State& state)     { clapProcess (state, false); }
void ClapAutomated (benchmark::State& state) { clapProcess (state, true); }
} // namespace

BENCHMARK (ClapPlain)->Args ({ 44100, 512 })->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Args ({ 48000, 64 })->Unit (benchmark::kMicrosecond);
BENCHMARK (ClapAutomated)->Args ({ 48000, 512 })->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s PATH/Sorvendal.clap [benchmark options]\n", argv[0]);
        return 2;
    }

    ClapModule::setPath (argv[1]);
    if (! ClapModule::get().isLoaded())
    {
        std::fprintf (stderr, "cannot load the plug-in: %s\n", ClapModule::get().getError().c_str());
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
