#pragma once

#include "ValidationContext.h"

/** Every supported sample rate with every block size a host is likely to use, plus
    random block lengths up to the prepared maximum, in mono and stereo. Also listens:
    at one rate the output level may not depend on how the host slices the audio. */
class ConfigurationSweep
{
public:
    explicit ConfigurationSweep (ValidationContext& c) : context (c) {}
    void run();

private:
    void runConfiguration (juce::AudioPluginInstance&, double sampleRate, int blockSize, int channels, bool randomLengths);
    void checkBlockSizeIndependence();

    ValidationContext& context;
    juce::Random random { 0x5eed };
};
