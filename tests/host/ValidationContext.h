#pragma once

#include "PluginHost.h"
#include "ReferenceLatencies.h"
#include "ValidationLog.h"

/** What every check needs: the host for the format under test, the log and the
    reference figures. */
struct ValidationContext
{
    PluginHost& host;
    ValidationLog& log;
    const ReferenceLatencies& latencies;
    bool quick = false;

    /** The channel counts this format can carry: an LV2 bundle declares fixed ports. */
    juce::Array<int> channelCounts;

    juce::String describe (double sampleRate, int blockSize, int channels) const
    {
        return host.getFormatName() + " " + juce::String (sampleRate / 1000.0, 1) + " kHz, block "
               + juce::String (blockSize) + ", " + (channels == 1 ? "mono" : "stereo");
    }
};
