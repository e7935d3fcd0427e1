#include "ProgressDisplay.h"

ProgressDisplay::ProgressDisplay (std::ostream& outputStream, Style displayStyle)
    : stream (outputStream), style (displayStyle)
{
}

void ProgressDisplay::start (const juce::String& newLabel)
{
    label = newLabel;
    shownPercent = -1;
    startTime = lastLineTime = juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void ProgressDisplay::update (double fraction)
{
    const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

    if (style == Style::bar && percent != shownPercent)
    {
        const auto filled = percent * barWidth / 100;
        stream << "\r" << label << " [" << juce::String::repeatedString ("#", filled)
               << juce::String::repeatedString ("-", barWidth - filled) << "] "
               << juce::String (percent).paddedLeft (' ', 3) << "%" << std::flush;
        barVisible = true;
    }
    else if (style == Style::lines)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        if (now - lastLineTime >= secondsBetweenLines && percent < 100)
        {
            stream << label << ": " << percent << "%" << std::endl;
            lastLineTime = now;
        }
    }

    shownPercent = percent;
}

void ProgressDisplay::finish()
{
    if (barVisible)
        stream << "\r" << juce::String::repeatedString (" ", label.length() + barWidth + 8) << "\r" << std::flush;

    barVisible = false;
}
