#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <ostream>

/** Shows how far a render has come on the error stream: each file being rendered, and
    for a batch the files done and the whole batch's progress.

    On a terminal it redraws one line in place; into a pipe or a log it prints a plain
    line every few seconds instead, so logs stay readable. Not thread-safe: a batch on
    several threads calls it under one lock, the same lock that guards every other line
    it prints, so lines never interleave.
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

    ProgressDisplay (std::ostream& stream, Style style, int numFiles = 1);

    void start (int file, const juce::String& name);
    void update (int file, double fraction);
    void finish (int file);

    /** Takes the bar off the terminal so that another line can be printed; the next
        update draws it again. */
    void clear();

    static constexpr double secondsBetweenLines = 2.0;
    static constexpr int barWidth = 30;
    static constexpr int longestName = 24;

private:
    juce::String describe() const;

    std::ostream& stream;
    const Style style;
    const int numFiles;

    std::map<int, std::pair<juce::String, int>> rendering; // file: name, percent done
    int filesDone = 0;
    double lastLineTime = 0.0;
    int drawnLength = 0;
};
