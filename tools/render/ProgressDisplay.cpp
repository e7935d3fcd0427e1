/*
 * Tracks the percent done of each file in progress, keyed by the caller's file number, plus a
 * count of finished files, and turns them into one progress line. start registers a file. update
 * redraws only when that file's whole percent changes. finish removes the file, counts it as done
 * and wipes the bar. The bar style rewrites one terminal line with a carriage return. The lines
 * style prints a new line at most every secondsBetweenLines. The none style only keeps the
 * numbers.
 */
#include "ProgressDisplay.h"

namespace
{
double now()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

juce::String shortened (const juce::String& name)
{
    // Longer names are cut to exactly longestName characters, dots included: the first 21
    // characters plus "...".
    return name.length() <= ProgressDisplay::longestName ? name : name.substring (0, ProgressDisplay::longestName - 3) + "...";
}
} // namespace

ProgressDisplay::ProgressDisplay (std::ostream& outputStream, Style displayStyle, int filesInBatch)
    : stream (outputStream), style (displayStyle), numFiles (juce::jmax (1, filesInBatch)), lastLineTime (now())
{
}

void ProgressDisplay::start (int file, const juce::String& name)
{
    // -1 differs from every clamped percent, so even a first update at 0% counts as a change and
    // draws.
    rendering[file] = { name, -1 };
}

void ProgressDisplay::update (int file, double fraction)
{
    const auto found = rendering.find (file);
    const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

    // Called for every block: nothing is drawn until a whole percent has passed.
    if (found == rendering.end() || found->second.second == percent)
        return;

    found->second.second = percent;

    if (style == Style::bar)
    {
        const auto text = describe();
        // Trailing spaces blank whatever a longer previous line left behind: a 38-character line
        // drawn after a 40-character one gets 2 spaces.
        stream << "\r" << text << juce::String::repeatedString (" ", juce::jmax (0, drawnLength - text.length())) << std::flush;
        drawnLength = text.length();
    }
    else if (style == Style::lines && now() - lastLineTime >= secondsBetweenLines)
    {
        stream << describe() << std::endl;
        lastLineTime = now();
    }
}

void ProgressDisplay::finish (int file)
{
    // erase returns 0 for a file that was never started or is already finished, so such a file is
    // not counted again.
    if (rendering.erase (file) > 0)
        ++filesDone;

    clear();
}

void ProgressDisplay::clear()
{
    if (drawnLength > 0)
        stream << "\r" << juce::String::repeatedString (" ", drawnLength) << "\r" << std::flush;

    drawnLength = 0;
}

juce::String ProgressDisplay::describe() const
{
    // One file: "song.wav [#####-----]  45%". A batch: the files done and the whole batch's
    // bar, then each file being rendered: "(3/8 done) [####------]  40%  a.wav 12%  b.wav 86%".
    double total = filesDone;
    juce::StringArray files;

    for (const auto& [file, state] : rendering)
    {
        // A file started but not yet updated shows as 0% rather than -1%.
        const auto percent = juce::jmax (0, state.second);
        total += percent / 100.0;
        files.add (shortened (state.first) + " " + juce::String (percent) + "%");
    }

    // Example: 8 files, 3 done, two at 12% and 86% gives a total of 3.98 and a percent of 49, and
    // the 30-wide bar gets 14 hashes.
    const auto percent = juce::jlimit (0, 100, (int) (total * 100.0 / numFiles));
    const auto filled = percent * barWidth / 100;
    const auto bar = "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled)
                     + "] " + juce::String (percent).paddedLeft (' ', 3) + "%";

    // The short single-file form is used only when the batch has one file and it is in progress.
    if (numFiles == 1 && rendering.size() == 1)
    {
        const auto& name = rendering.begin()->second.first;
        return style == Style::lines ? name + ": " + juce::String (percent) + "%" : name + " " + bar;
    }

    const auto done = "(" + juce::String (filesDone) + "/" + juce::String (numFiles) + " done)";
    return style == Style::lines ? done + " " + juce::String (percent) + "%: " + files.joinIntoString (", ")
                                 : done + " " + bar + "  " + files.joinIntoString ("  ");
}
