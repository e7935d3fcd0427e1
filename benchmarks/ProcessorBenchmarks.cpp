#include "BenchSignal.h"

#include "processor/OfflinePriming.h"

// The whole plug-in as a host runs it: stereo, default parameters, at a rate and block length;
// with `keyChannels`, a key bus routed and Key input on (the key: the same material, delayed);
// with `lowLatency`, in the mode without delay (prepared in it, as a project saved in it opens).
// With `announcedBlockSize`, the host prepares for that many samples and sends blockSize.
static void runPlugin (benchmark::State& state, int keyChannels, bool lowLatency = false, int announcedBlockSize = 0)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    SorvendalAudioProcessor processor;
    if (lowLatency)
        processor.valueTreeState.getParameter ("lowLatency")->setValueNotifyingHost (1.0f);
    if (! layOutAndPrepare (processor, sampleRate, std::max (blockSize, announcedBlockSize), 2, keyChannels))
    {
        state.SkipWithError ("the processor could not be primed");
        return;
    }

    if (keyChannels > 0)
        processor.valueTreeState.getParameter ("keyInput")->setValueNotifyingHost (1.0f);

    const auto source = makeBenchSignal (2, sampleRate, std::max (4.0, 3.0 * blockSize / sampleRate));
    juce::AudioBuffer<float> block (2 + keyChannels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, source, channel, position, blockSize);

        for (int channel = 0; channel < keyChannels; ++channel)
            block.copyFrom (2 + channel, 0, source, channel, (position + source.getNumSamples() / 2) % (source.getNumSamples() - blockSize), blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));

        position = position + 2 * blockSize <= source.getNumSamples() ? position + blockSize : 0;
    }

    reportRealTime (state, blockSize / sampleRate);
}

static void pluginRealTime (benchmark::State& state) { runPlugin (state, 0); }
static void pluginWithStereoKey (benchmark::State& state) { runPlugin (state, 2); }
static void pluginWithMonoKey (benchmark::State& state) { runPlugin (state, 1); }
static void pluginLowLatency (benchmark::State& state) { runPlugin (state, 0, true); }
static void pluginAnnounced4096 (benchmark::State& state) { runPlugin (state, 0, false, 4096); }

// 512-sample blocks at every rate, then every block length hosts use at 48 kHz.
BENCHMARK (pluginRealTime)->Name ("Plugin/stereo")->ArgNames ({ "rate", "block" })
    ->Args ({ 44100, 512 })->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Args ({ 192000, 512 })
    ->Args ({ 48000, 32 })->Args ({ 48000, 64 })->Args ({ 48000, 4096 })->Args ({ 48000, 16384 });

// The same with a key routed and Key input on: what following another track costs.
BENCHMARK (pluginWithStereoKey)->Name ("Plugin/stereo+stereoKey")->ArgNames ({ "rate", "block" })
    ->Args ({ 44100, 512 })->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Args ({ 192000, 512 })->Args ({ 48000, 64 });
BENCHMARK (pluginWithMonoKey)->Name ("Plugin/stereo+monoKey")->ArgNames ({ "rate", "block" })->Args ({ 48000, 512 });

// The low-latency mode at the same rates and the short blocks it is played through with.
BENCHMARK (pluginLowLatency)->Name ("Plugin/stereo/lowLatency")->ArgNames ({ "rate", "block" })
    ->Args ({ 44100, 512 })->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Args ({ 192000, 512 })
    ->Args ({ 48000, 32 })->Args ({ 48000, 64 });

// A host that announces 4096-sample blocks and sends shorter ones: the FIR engine's partitions
// are sized for the announced length.
BENCHMARK (pluginAnnounced4096)->Name ("Plugin/stereo/announced4096")->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 64 })->Args ({ 48000, 512 });
