// The framework building blocks the plug-in cannot do without, timed on their own:
// together they are the floor its own cost is measured against.

#include "BenchSignal.h"

#include <juce_dsp/juce_dsp.h>

#include "dsp/RealFft.h"

#include <thread>

namespace
{
constexpr int blockSize = 512;
constexpr double analysisFramesPerSecond = 50.0; // one frame every 20 ms at every rate

/** Feeds silence until the background loader has swapped the response in. */
bool waitUntilLoaded (juce::dsp::Convolution& convolution, int length)
{
    juce::AudioBuffer<float> silence (1, blockSize);
    juce::dsp::AudioBlock<float> block (silence);

    for (int attempt = 0; attempt < 5000; ++attempt)
    {
        silence.clear();
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (convolution.getCurrentIRSize() == length)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}
} // namespace

// One real forward transform of an analysis frame, through the allocation-free FFTW binding
// the tracker uses.
static void fftRealForward (benchmark::State& state)
{
    const int order = (int) state.range (0);
    const int size = 1 << order;
    RealFft fft (order);

    const auto source = makeBenchSignal (1, 48000.0, (double) size / 48000.0 + 0.01);

    for (auto _ : state)
    {
        std::copy (source.getReadPointer (0), source.getReadPointer (0) + size, fft.getInput());
        fft.perform();
        benchmark::DoNotOptimize (fft.getOutput());
    }

    reportRealTime (state, 1.0 / analysisFramesPerSecond);
}
// 16384 points up to 60 kHz, 32768 up to 120 kHz, 65536 above.
BENCHMARK (fftRealForward)->Name ("Framework/fftRealForward")->Arg (14)->Arg (15)->Arg (16);

// A mono FIR as the plug-in configures it: default-constructed, no extra latency.
static void firConvolution (benchmark::State& state)
{
    const int length = (int) state.range (0);
    const auto sampleRate = (double) state.range (1);

    juce::dsp::Convolution convolution;
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });

    juce::AudioBuffer<float> response (1, length);
    juce::Random random (7);
    for (int i = 0; i < length; ++i)
        response.setSample (0, i, (random.nextFloat() - 0.5f) / (float) length);

    convolution.loadImpulseResponse (std::move (response), sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    if (! waitUntilLoaded (convolution, length))
    {
        state.SkipWithError ("the response never loaded");
        return;
    }

    const auto source = makeBenchSignal (1, sampleRate, 1.0);
    juce::AudioBuffer<float> samples (1, blockSize);
    juce::dsp::AudioBlock<float> block (samples);
    int position = 0;

    for (auto _ : state)
    {
        samples.copyFrom (0, 0, source, 0, position, blockSize);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (samples.getReadPointer (0));
        position = position + 2 * blockSize <= source.getNumSamples() ? position + blockSize : 0;
    }

    reportRealTime (state, blockSize / sampleRate);
}
// The 340 Hz split pair and the 700 Hz post filter at each rate.
BENCHMARK (firConvolution)->Name ("Framework/firConvolution")->ArgNames ({ "taps", "rate" })
    ->Args ({ 622, 44100 })->Args ({ 302, 44100 })->Args ({ 678, 48000 })->Args ({ 330, 48000 })
    ->Args ({ 1356, 96000 })->Args ({ 658, 96000 })->Args ({ 2710, 192000 })->Args ({ 1316, 192000 });

// The one 2x half-band equiripple stage of the low band, up and back down.
static void oversampler2x (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    using Filter = juce::dsp::Oversampling<float>::FilterType;

    juce::dsp::Oversampling<float> oversampling (1);
    oversampling.clearOversamplingStages();
    oversampling.addOversamplingStage (Filter::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
    oversampling.initProcessing ((size_t) blockSize);

    const auto source = makeBenchSignal (1, sampleRate, 1.0);
    juce::AudioBuffer<float> samples (1, blockSize);
    juce::dsp::AudioBlock<float> block (samples);
    int position = 0;

    for (auto _ : state)
    {
        samples.copyFrom (0, 0, source, 0, position, blockSize);
        auto up = oversampling.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling.processSamplesDown (block);
        benchmark::DoNotOptimize (samples.getReadPointer (0));
        position = position + 2 * blockSize <= source.getNumSamples() ? position + blockSize : 0;
    }

    reportRealTime (state, blockSize / sampleRate);
}
// Not used at 192 kHz, where the low band runs at the host rate.
BENCHMARK (oversampler2x)->Name ("Framework/oversampler2x")->Arg (44100)->Arg (48000)->Arg (96000);
