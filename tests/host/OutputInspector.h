#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Judges one processed block: finite, free of denormals and, for input within
    full scale, never above +24 dBFS. */
class OutputInspector
{
public:
    static constexpr float ceiling = 15.848932f; // +24 dBFS

    /** Returns an empty string for a good block, otherwise what was wrong and where. */
    static juce::String findFault (const juce::AudioBuffer<float>& block, int numChannels,
                                   int numSamples, bool inputWithinFullScale);

    static bool isWithinFullScale (const juce::AudioBuffer<float>& block, int numChannels, int numSamples);
};
