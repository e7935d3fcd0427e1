#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Peak and RMS over everything added, all channels together. */
class SignalLevels
{
public:
    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** −200 dB stands for silence, as everywhere in the plug-in. */
    double getPeakDb() const;
    double getRmsDb() const;

private:
    double sumOfSquares = 0.0;
    juce::int64 values = 0;
    float peak = 0.0f;
};
