/*
 * Runs the benchmark suite. With --editor-frames it only writes the comparison frames and exits.
 * Otherwise it measures instance memory at 48 kHz and 192 kHz, and then gives the remaining
 * arguments to the benchmark library. It runs every registered benchmark through the summary
 * reporter and finally prints the memory figures.
 */
#include "EditorFrames.h"
#include "InstanceMemory.h"
#include "SummaryReporter.h"

#include <juce_events/juce_events.h>

#include <iomanip>
#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // --editor-frames DIR [PERCENT]: write the comparison frames (at 110 % unless told) instead of timing anything.
    if ((argc == 3 || argc == 4) && juce::String (argv[1]) == "--editor-frames")
    {
        // The optional argument is a percentage, so 200 becomes a scale of 2.0.
        const float scale = argc == 4 ? juce::String (argv[3]).getFloatValue() / 100.0f : 1.1f;
        writeEditorFrames (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), scale);
        return 0;
    }

    // First, while the process is still small: the peak resident size only ever grows.
    std::vector<InstanceMemory> memory;
    for (const auto rate : { 48000.0, 192000.0 })
        memory.push_back (InstanceMemory::measure (rate));

    benchmark::Initialize (&argc, argv);
    // Initialize has already removed the flags it knows, so anything left over ends the run with
    // status 1.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary (std::cout);

    std::cout << "\nMemory of one instance, stereo, primed (MiB):\n" << std::fixed << std::setprecision (1);
    // Peak resident growth is printed only for the first rate measured, because the second
    // measurement starts after the first has already raised the peak.
    for (const auto& m : memory)
        std::cout << "  " << (int) m.sampleRate << " Hz: heap " << m.firstInstanceHeapMiB << " for the first instance, "
                  << m.furtherInstanceHeapMiB << " for each further one"
                  << (m.sampleRate == memory.front().sampleRate
                          ? "; peak resident size grew by " + juce::String (m.peakResidentGrowthMiB, 1).toStdString()
                          : std::string())
                  << "\n";

    benchmark::Shutdown();
    return 0;
}
