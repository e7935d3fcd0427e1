#pragma once

#include <optional>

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

    /** A prepared, warmed-up instance with its four controls found. */
    struct ControlledInstance
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        PluginHost::Controls controls;
    };

    /** Creates, prepares and warms up an instance and counts the configuration; empty (with
        the failure logged by the host) when any of that cannot be done. */
    std::optional<ControlledInstance> startControlledInstance (double sampleRate, int blockSize, int channels)
    {
        auto instance = host.createInstance (sampleRate, blockSize);

        if (instance == nullptr || ! host.prepare (*instance, sampleRate, blockSize, channels))
            return std::nullopt;

        auto controls = PluginHost::findControls (*instance);

        if (! controls.complete())
            return std::nullopt;

        log.countConfiguration();
        host.warmUp (*instance, channels);
        return ControlledInstance { std::move (instance), controls };
    }

    juce::String describe (double sampleRate, int blockSize, int channels) const
    {
        return host.getFormatName() + " " + juce::String (sampleRate / 1000.0, 1) + " kHz, block "
               + juce::String (blockSize) + ", " + (channels == 1 ? "mono" : "stereo");
    }
};
