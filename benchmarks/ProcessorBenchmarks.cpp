#include "BenchSignal.h"

#include "processor/OfflinePriming.h"

// The whole plug-in as a host runs it: stereo, 512-sample blocks, default parameters.
static void pluginRealTime (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    constexpr int blockSize = 512;

    SorvendalAudioProcessor processor;
    if (! primeForOfflineRendering (processor, sampleRate, blockSize, 2))
    {
        state.SkipWithError ("the processor could not be primed");
        return;
    }

    const auto source = makeBenchSignal (2, sampleRate, 4.0);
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
BENCHMARK (pluginRealTime)->Name ("Plugin/stereo512")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
