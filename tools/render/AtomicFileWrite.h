#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a whole file through a hidden temporary file beside it and renames it into
    place, so the destination never holds a partly written file. */
juce::Result writeFileAtomically (const juce::File& destination,
                                  const std::function<bool (juce::OutputStream&)>& writeContent);

/** A one-line reason why a file cannot be created at this path, or ok. */
juce::Result checkWritableDestination (const juce::File& destination);
