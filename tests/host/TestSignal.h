#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A deterministic stand-in for a bass-heavy mix: a gliding bass line, decaying kick
    thumps, a little mid-range content and noise, with some difference between the
    channels. Phase runs on from block to block, so any block length gives the same
    stream. Peaks stay below full scale. */
class TestSignal
{
public:
    TestSignal (double sampleRate, int seed = 1);

    void fill (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

private:
    double sampleRate;
    juce::Random random;
    juce::int64 position = 0;
    double bassPhase = 0.0, kickPhase = 0.0, midPhase = 0.0;
};
