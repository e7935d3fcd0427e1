#pragma once

#include "ValidationContext.h"

/** What a host shows before any audio runs: name, controls, value texts, layouts, and
    the latency it is told, checked against the plug-in's own figure and by listening. */
class IdentityCheck
{
public:
    explicit IdentityCheck (ValidationContext& c) : context (c) {}
    void run();

private:
    void checkNameAndControls (juce::AudioPluginInstance&);
    void checkValueTexts (juce::AudioPluginInstance&);
    void checkLayouts (juce::AudioPluginInstance&);
    void checkReportedLatency();
    void checkLatencyByListening (double sampleRate, int channels, bool throughHostBypass);

    ValidationContext& context;
};
