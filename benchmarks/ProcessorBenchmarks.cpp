#include "BenchSignal.h"

#include "processor/OfflinePriming.h"

// The whole plug-in as a host runs it: stereo, default parameters, at a rate and block length.
static void pluginRealTime (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    SorvendalAudioProcessor processor;
    if (! layOutAndPrepare (processor, sampleRate, blockSize, 2))
    {
        state.SkipWithError ("the processor could not be primed");
        return;
    }

    const auto source = makeBenchSignal (2, sampleRate, std::max (4.0, 3.0 * blockSize / sampleRate));
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, source, channel, position, blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));

        position = position + 2 * blockSize <= source.getNumSamples() ? position + blockSize : 0;
    }

    reportRealTime (state, blockSize / sampleRate);
}
// 512-sample blocks at every rate, then every block length hosts use at 48 kHz.
BENCHMARK (pluginRealTime)->Name ("Plugin/stereo")->ArgNames ({ "rate", "block" })
    ->Args ({ 44100, 512 })->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Args ({ 192000, 512 })
    ->Args ({ 48000, 32 })->Args ({ 48000, 64 })->Args ({ 48000, 4096 })->Args ({ 48000, 16384 });
