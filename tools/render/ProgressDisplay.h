#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** Shows how far a long render has come on the error stream.

    On a terminal it redraws one bar in place; into a pipe or a log it prints a plain
    line every few seconds instead, so logs stay readable.
*/
class ProgressDisplay
{
public:
    enum class Style
    {
        none,
        bar,
        lines
    };

    ProgressDisplay (std::ostream& stream, Style style);

    void start (const juce::String& label);
    void update (double fraction);

    /** Clears the bar, ready for the summary line. */
    void finish();

    static constexpr double secondsBetweenLines = 2.0;
    static constexpr int barWidth = 30;

private:
    std::ostream& stream;
    Style style;
    juce::String label;
    int shownPercent = -1;
    double startTime = 0.0;
    double lastLineTime = 0.0;
    bool barVisible = false;
};
