#pragma once

#include <juce_core/juce_core.h>

/** Writes a fixed sequence of editor frames (the whole window at the given scale of its
    picture, as PNG) while the demo plays, the settings change, bypass goes on and off and
    the input falls silent, so that two builds can be compared pixel by pixel. */
void writeEditorFrames (const juce::File& folder, float windowScale);
