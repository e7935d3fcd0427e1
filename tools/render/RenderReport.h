#pragma once

#include "RenderResult.h"

/** The JSON report: one entry per rendered file, plus the files that failed. */
class RenderReport
{
public:
    void addRendered (const RenderResult& result);
    void addFailed (const juce::File& input, const juce::String& error);

    juce::var toVar() const;
    juce::Result writeTo (const juce::File& destination) const;

private:
    juce::Array<juce::var> files;
    juce::Array<juce::var> failures;
};
