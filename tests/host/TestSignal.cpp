#include "TestSignal.h"

TestSignal::TestSignal (double rate, int seed) : sampleRate (rate), random (seed) {}

// Phases kept within one turn: the sine of a phase grown over minutes takes libm's slow path.
static double wrapped (double phase)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    return phase >= twoPi ? phase - twoPi : phase;
}

void TestSignal::fill (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const auto t = (double) position / sampleRate;

        // Bass note glides between 41 Hz and 110 Hz over four seconds.
        const auto bassHz = 41.0 + 69.0 * (0.5 - 0.5 * std::cos (twoPi * t / 4.0));
        bassPhase = wrapped (bassPhase + twoPi * bassHz / sampleRate);

        // A kick every half second: a 55 Hz thump with a fast decay.
        const auto sinceKick = std::fmod (t, 0.5);
        kickPhase = sinceKick < 1.0 / sampleRate ? 0.0 : kickPhase + twoPi * (55.0 + 60.0 * std::exp (-sinceKick * 40.0)) / sampleRate;
        const auto kick = std::sin (kickPhase) * std::exp (-sinceKick * 9.0);

        midPhase = wrapped (midPhase + twoPi * 440.0 / sampleRate);

        const auto mono = 0.35 * std::sin (bassPhase) + 0.3 * kick + 0.05 * std::sin (midPhase);
        const auto third = 0.04 * std::sin (3.0 * bassPhase);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto side = channel == 0 ? third : -third;
            const auto noise = 0.02 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (channel, i, (float) (mono + side + noise));
        }
    }
}
