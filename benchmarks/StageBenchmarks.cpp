// The plug-in's own stages at 48 kHz, 512-sample blocks, each on its own, so a slow
// stage shows up by name rather than only in the total.

#include "BenchSignal.h"

#include "dsp/FirDesign.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/IirHalfBandOversampler.h"
#include "dsp/LatencyBudget.h"
#include "dsp/LevelMeter.h"
#include "pipeline/BandSplitter.h"
#include "pipeline/CrossoverSplitter.h"
#include "pipeline/LoudnessMatcher.h"
#include "pipeline/LowBandChain.h"
#include "pipeline/PeakTracker.h"
#include "pipeline/TrackingBells.h"
#include "processor/ParameterState.h"


namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int oversamplingFactor = 2;

/** Walks through a few seconds of material one block at a time, wrapping around. */
class BlockSource
{
public:
    explicit BlockSource (int numChannels, double rate = sampleRate)
        : source (makeBenchSignal (numChannels, rate, 4.0)) {}

    const float* next (int channel = 0)
    {
        if (channel == 0)
            position = position + 2 * blockSize <= source.getNumSamples() ? position + blockSize : 0;
        return source.getReadPointer (channel, position);
    }

    void copyNextInto (juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, next (channel), blockSize);
    }

private:
    juce::AudioBuffer<float> source;
    int position = 0;
};

LatencyBudget typicalBudget()
{
    juce::AudioBuffer<float> scratch;
    const int splitDelay = designWindowedSincLowPass (340.0f, sampleRate, scratch);
    const int postDelay = designWindowedSincLowPass (700.0f, sampleRate, scratch);

    using Filter = juce::dsp::Oversampling<float>::FilterType;
    juce::dsp::Oversampling<float> oversampling (1);
    oversampling.clearOversamplingStages();
    oversampling.addOversamplingStage (Filter::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
    oversampling.initProcessing ((size_t) blockSize);

    return LatencyBudget::compute (sampleRate, PeakTracker::fftSizeFor (sampleRate), oversamplingFactor,
                                   oversampling.getLatencyInSamples(), splitDelay, postDelay);
}

BlockControls defaultControls()
{
    ParameterState parameters;
    for (int i = 0; i < ParameterTable::count; ++i)
        parameters.apply ((ParameterTable::Index) i, ParameterTable::entries[(size_t) i].defaultValue);
    return parameters.controls();
}
} // namespace

// A splitter's round trip: each block split into its bands and summed again.
template <typename Splitter>
static void splitAndRecombine (benchmark::State& state, Splitter& splitter)
{
    std::vector<float> mid ((size_t) blockSize);
    BlockSource source (1);
    for (auto _ : state)
    {
        std::copy_n (source.next(), blockSize, mid.begin());
        splitter.split (mid.data(), blockSize);
        splitter.recombine (mid.data(), blockSize);
        benchmark::DoNotOptimize (mid.data());
    }

    reportRealTime (state, blockSize / sampleRate);
}

// The band split as the plug-in wires it: two FIR convolutions and the high band's delays.
static void bandSplit (benchmark::State& state)
{
    BandSplitter splitter;
    splitter.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    const auto budget = typicalBudget();
    splitter.setHighBandDelay (juce::roundToInt (budget.highDelaySamples()));

    splitAndRecombine (state, splitter);
}
BENCHMARK (bandSplit)->Name ("Stage/bandSplit");

// The low-latency mode's split: the Linkwitz-Riley crossover, split and summed again.
static void crossover (benchmark::State& state)
{
    CrossoverSplitter splitter;
    splitter.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });

    splitAndRecombine (state, splitter);
}
BENCHMARK (crossover)->Name ("Stage/crossover");

// FFT frames every 20 ms, peak search and the per-sample smoothing.
static void tracker (benchmark::State& state)
{
    PeakTracker peakTracker;
    peakTracker.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    BlockSource source (1);

    for (auto _ : state)
    {
        const auto* samples = source.next();
        for (int i = 0; i < blockSize; ++i)
            peakTracker.pushSample (samples[i]);
        benchmark::DoNotOptimize (peakTracker.getTrackedFrequency());
    }

    reportRealTime (state, blockSize / sampleRate);
}
BENCHMARK (tracker)->Name ("Stage/tracker");

// The four bells designed again for every base-rate sample, as the frequency glides.
static void bellRedesign (benchmark::State& state)
{
    TrackingBells bells;
    bells.prepare ({ sampleRate * oversamplingFactor, (juce::uint32) (blockSize * oversamplingFactor), 1 }, sampleRate);
    const TrackingBells::Settings settings { -2.8f, 67.0f, 3.0f };
    float frequency = 50.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            frequency = frequency < 150.0f ? frequency * 1.0001f : 50.0f;
            bells.recompute (frequency, frequency * 1.01f, settings);
        }
        benchmark::DoNotOptimize (bells.getDipFrequencyLow());
    }

    reportRealTime (state, blockSize / sampleRate);
}
BENCHMARK (bellRedesign)->Name ("Stage/bellRedesign");

// The oversampled per-sample loop; it includes the tracker and the bell redesign above.
static void lowBandChain (benchmark::State& state)
{
    LowBandChain chain;
    chain.prepare ({ sampleRate, (juce::uint32) blockSize, 1 }, oversamplingFactor, typicalBudget());
    const auto controls = defaultControls();

    BlockSource source (1);
    std::vector<float> oversampled ((size_t) (blockSize * oversamplingFactor));

    for (auto _ : state)
    {
        const auto* low = source.next();
        for (int i = 0; i < blockSize; ++i)
            oversampled[(size_t) (2 * i)] = oversampled[(size_t) (2 * i + 1)] = low[i];

        chain.process (oversampled.data(), { low, oversampled.data() }, blockSize, -20.0f, controls);
        benchmark::DoNotOptimize (oversampled.data());
    }

    reportRealTime (state, blockSize / sampleRate);
}
BENCHMARK (lowBandChain)->Name ("Stage/lowBandChain");

// Both loudness meters with the make-up gain, and the silence level of the mid signal.
static void meters (benchmark::State& state)
{
    LoudnessMatcher matcher;
    matcher.prepare ({ sampleRate, (juce::uint32) blockSize, 2 }, typicalBudget().totalLatencySamples);
    LevelMeter silenceLevel;
    silenceLevel.prepare ({ sampleRate, (juce::uint32) blockSize, 1 }, 0.1f);

    BlockSource source (2);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        source.copyNextInto (block);
        matcher.measureInput (block, blockSize);

        const float* mid = block.getReadPointer (0);
        silenceLevel.process (&mid, 1, blockSize);

        matcher.applyMakeUp (block, blockSize);
        benchmark::DoNotOptimize (silenceLevel.getLevelDb());
    }

    reportRealTime (state, blockSize / sampleRate);
}
BENCHMARK (meters)->Name ("Stage/meters");

// Our half-band pair on the framework's taps, up and back down, as the plug-in runs it.
static void oversampler (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    HalfBandOversampler halfBand;
    halfBand.prepare (blockSize);

    const auto source = makeBenchSignal (1, rate, 1.0);
    std::vector<float> samples ((size_t) blockSize);
    int position = 0;

    for (auto _ : state)
    {
        std::copy_n (source.getReadPointer (0, position), blockSize, samples.begin());
        benchmark::DoNotOptimize (halfBand.up (samples.data(), blockSize));
        halfBand.down (samples.data(), blockSize);
        benchmark::DoNotOptimize (samples.data());
        position = position + 2 * blockSize <= source.getNumSamples() ? position + blockSize : 0;
    }

    reportRealTime (state, blockSize / rate);
}
BENCHMARK (oversampler)->Name ("Stage/oversampler")->Arg (44100)->Arg (48000)->Arg (96000);

// The low-latency mode's polyphase IIR half-bands, up and back down, as the plug-in runs them.
static void iirOversampler (benchmark::State& state)
{
    IirHalfBandOversampler halfBand;
    halfBand.prepare (blockSize);

    std::vector<float> samples ((size_t) blockSize);
    BlockSource source (1);
    for (auto _ : state)
    {
        std::copy_n (source.next(), blockSize, samples.begin());
        benchmark::DoNotOptimize (halfBand.up (samples.data(), blockSize));
        halfBand.down (samples.data(), blockSize);
        benchmark::DoNotOptimize (samples.data());
    }

    reportRealTime (state, blockSize / sampleRate);
}
BENCHMARK (iirOversampler)->Name ("Stage/iirOversampler");
