/*
 * Keeps a running sum of squares, a count of values and the largest magnitude across calls, so
 * peak and RMS cover everything added.
 */
#include "SignalLevels.h"

namespace
{
double toDb (double amplitude)
{
    // Amplitudes at or below 1e-10 report −200 dB instead of taking log10 of zero.
    return amplitude > 1.0e-10 ? 20.0 * std::log10 (amplitude) : -200.0;
}
} // namespace

void SignalLevels::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
            sumOfSquares += (double) samples[i] * (double) samples[i];

        peak = juce::jmax (peak, buffer.getMagnitude (channel, startSample, numSamples));
    }

    // Counts each channel's samples: 512 stereo samples add 1024.
    values += (juce::int64) numSamples * buffer.getNumChannels();
}

double SignalLevels::getPeakDb() const
{
    return toDb (peak);
}

double SignalLevels::getRmsDb() const
{
    return values > 0 ? toDb (std::sqrt (sumOfSquares / (double) values)) : -200.0;
}
