// The FIR engine of the band split against direct convolution and against the framework's
// convolution, for the same response and the same block lengths.

#include "BenchSignal.h"

#include <juce_dsp/juce_dsp.h>

#include "dsp/FirConvolver.h"
#include "dsp/FirDesign.h"

#include <cstdlib>
#include <thread>

namespace
{
juce::AudioBuffer<float> splitResponse (double sampleRate, int length)
{
    juce::AudioBuffer<float> taps;
    designWindowedSincLowPass (340.0f, sampleRate, taps);

    // Other lengths (the post filter's) keep the design's shape, cut or padded.
    if (length != taps.getNumSamples())
        taps.setSize (1, length, true, true);
    return taps;
}

/** Feeds a block of `blockSize` samples per iteration from a second of programme material. */
template <typename Process>
void runBlocks (benchmark::State& state, double sampleRate, int blockSize, Process&& process)
{
    const auto source = makeBenchSignal (1, sampleRate, std::max (1.0, 3.0 * blockSize / sampleRate));
    std::vector<float> samples ((size_t) blockSize);
    int position = 0;

    for (auto _ : state)
    {
        std::copy_n (source.getReadPointer (0, position), blockSize, samples.begin());
        process (samples.data(), blockSize);
        benchmark::DoNotOptimize (samples.data());
        position = position + 2 * blockSize <= source.getNumSamples() ? position + blockSize : 0;
    }

    reportRealTime (state, blockSize / sampleRate);
}

/** Time-domain convolution with the history kept twice over, so every output is one
    contiguous dot product. */
class DirectConvolution
{
public:
    explicit DirectConvolution (const juce::AudioBuffer<float>& taps)
        : length (taps.getNumSamples()), reversed ((size_t) length), history (2 * (size_t) length, 0.0f)
    {
        for (int k = 0; k < length; ++k)
            reversed[(size_t) (length - 1 - k)] = taps.getSample (0, k);
    }

    void process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            history[(size_t) position] = history[(size_t) (position + length)] = samples[i];
            position = position + 1 < length ? position + 1 : 0;

            const float* newestLast = history.data() + position;
            float sums[8] = {};
            int k = 0;
            for (; k + 8 <= length; k += 8)
                for (int j = 0; j < 8; ++j)
                    sums[j] += reversed[(size_t) (k + j)] * newestLast[k + j];
            for (; k < length; ++k)
                sums[0] += reversed[(size_t) k] * newestLast[k];

            samples[i] = ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
        }
    }

private:
    int length;
    std::vector<float> reversed, history;
    int position = 0;
};
} // namespace

// Our engine; a partition size of 0 is the one it picks itself.
static void firEngine (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto sampleRate = (double) state.range (2);
    const int partition = (int) state.range (3);

    const auto response = splitResponse (sampleRate, taps);
    FirConvolver convolver;
    convolver.prepare (response.getReadPointer (0), taps, blockSize, partition);
    state.counters["partition"] = convolver.getPartitionSize();

    runBlocks (state, sampleRate, blockSize, [&] (float* samples, int n) { convolver.process (samples, n); });
}

static void firDirect (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto sampleRate = (double) state.range (2);

    DirectConvolution direct (splitResponse (sampleRate, taps));
    runBlocks (state, sampleRate, blockSize, [&] (float* samples, int n) { direct.process (samples, n); });
}

// The framework's convolution as the band split used it: zero latency, prepared for the block.
static void firFramework (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto sampleRate = (double) state.range (2);

    juce::dsp::Convolution convolution;
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    convolution.loadImpulseResponse (splitResponse (sampleRate, taps), sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    // The response arrives from the framework's loader thread, swapped in by process calls.
    std::vector<float> silence ((size_t) blockSize);
    for (int attempt = 0; attempt < 5000 && convolution.getCurrentIRSize() != taps; ++attempt)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        float* channels[] = { silence.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) blockSize);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    if (convolution.getCurrentIRSize() != taps)
    {
        state.SkipWithError ("the response never loaded");
        return;
    }

    runBlocks (state, sampleRate, blockSize, [&] (float* samples, int n)
    {
        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

namespace
{
// The split filter's 678 taps at 48 kHz, at the block lengths hosts use.
void splitFilterAtBlocks (benchmark::internal::Benchmark* b, bool withPartition)
{
    for (int block : { 32, 64, 512, 4096, 16384 })
        withPartition ? b->Args ({ 678, block, 48000, 0 }) : b->Args ({ 678, block, 48000 });
}
} // namespace

BENCHMARK (firEngine)->Name ("Fir/engine")->ArgNames ({ "taps", "block", "rate", "partition" })
    ->Apply ([] (auto* b) { splitFilterAtBlocks (b, true); })
    // Both filters at every rate, 512-sample blocks.
    ->Args ({ 622, 512, 44100, 0 })->Args ({ 302, 512, 44100, 0 })->Args ({ 330, 512, 48000, 0 })
    ->Args ({ 1356, 512, 96000, 0 })->Args ({ 658, 512, 96000, 0 })->Args ({ 2710, 512, 192000, 0 })->Args ({ 1316, 512, 192000, 0 });
BENCHMARK (firDirect)->Name ("Fir/direct")->ArgNames ({ "taps", "block", "rate" })
    ->Apply ([] (auto* b) { splitFilterAtBlocks (b, false); });
BENCHMARK (firFramework)->Name ("Fir/framework")->ArgNames ({ "taps", "block", "rate" })
    ->Apply ([] (auto* b) { splitFilterAtBlocks (b, false); });

// How the partition size plays against block length and response length: the figures
// the engine's own choice rests on. Long, so only with SORVENDAL_BENCH_PARTITIONS set.
static void firPartitions (benchmark::State& state) { firEngine (state); }

static const bool partitionSweepRegistered = []
{
    if (std::getenv ("SORVENDAL_BENCH_PARTITIONS") == nullptr)
        return false;

    benchmark::RegisterBenchmark ("Fir/partitions", firPartitions)->ArgNames ({ "taps", "block", "rate", "partition" })
        ->ArgsProduct ({ { 330, 678, 1316, 2710 }, { 1, 7, 32, 64, 100, 512, 4096 }, { 48000 }, { 32, 64, 128, 256, 512, 1024 } });
    return true;
}();
