#pragma once

#include "RenderOptions.h"

/** Turns the renderer's arguments into RenderOptions.

    Accepts "--option value" and "--option=value". It checks the syntax of every value
    and everything that needs no audio file; the parameter ranges are checked against
    the plug-in itself (see PluginSettings), so they can never drift from it.
*/
class CommandLineParser
{
public:
    /** Fills options, or returns a one-line message naming the offending argument. */
    static juce::Result parse (const juce::ArgumentList& arguments, RenderOptions& options);

    /** The usage text printed by --help and after a usage error. */
    static juce::String getUsageText();
};
