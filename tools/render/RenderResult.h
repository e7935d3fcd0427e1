#pragma once

#include "SignalLevels.h"
#include "TelemetrySeries.h"

#include <map>

/** What one rendered file yields, for the summary line and the report. */
struct RenderResult
{
    juce::File input;
    juce::File output;
    juce::File key; // none without --key

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 inputLengthSamples = 0;
    juce::int64 outputLengthSamples = 0;
    int outputBitsPerSample = 0;
    int blockSize = 0;
    int latencySamples = 0;
    bool latencyCompensated = true;
    std::map<juce::String, float> parameterValues;

    // The processor's own readings once the end of the file has come out.
    float inputLoudnessDb = -200.0f;
    float outputLoudnessDb = -200.0f;
    float matchGainDb = 0.0f;
    int protectionFadeCount = 0;

    SignalLevels inputLevels;
    SignalLevels outputLevels;
    TelemetrySeries telemetry;

    juce::Image snapshot;
    double renderSeconds = 0.0;
};
