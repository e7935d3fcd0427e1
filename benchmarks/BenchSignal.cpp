/*
 * Builds the shared timing material and attaches the real-time counter that the summary reads.
 */
#include "BenchSignal.h"

juce::AudioBuffer<float> makeBenchSignal (int numChannels, double sampleRate, double seconds)
{
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // The fixed seed keeps the noise identical from run to run.
    juce::Random random (42);
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        // Phase is accumulated rather than computed from t, so the frequency glides smoothly
        // between 40 and 80 Hz.
        phase += juce::MathConstants<double>::twoPi * (60.0 + 20.0 * std::sin (0.7 * t)) / sampleRate;
        const auto bass = 0.35 * std::sin (phase) * (0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * t));

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, (float) (bass + 0.08 * (random.nextDouble() * 2.0 - 1.0)));
    }

    return buffer;
}

void reportRealTime (benchmark::State& state, double audioSecondsPerIteration)
{
    // An iteration-invariant rate is multiplied by the iteration count and divided by elapsed
    // time, which gives audio seconds per second.
    state.counters[BenchNames::realTimeCounter] = benchmark::Counter (audioSecondsPerIteration,
                                                                      benchmark::Counter::kIsIterationInvariantRate);
}
