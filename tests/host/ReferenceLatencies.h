#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <tuple>

/** The latencies the plug-in's own processor reports, read from the reference program,
    so each wrapper can be held to passing on exactly that figure. */
class ReferenceLatencies
{
public:
    /** Runs the reference program, for the low-latency mode when asked; returns false with a
        reason if it could not. */
    bool load (const juce::File& program, bool lowLatency, juce::String& error);

    /** -1 when the configuration was not listed. */
    int get (double sampleRate, int blockSize, int channels) const;

private:
    std::map<std::tuple<int, int, int>, int> latencies;
};
