/*
 * Runs a reference program and reads its output lines into a map keyed by integer rate, block size
 * and channel count. get answers lookups from that map, so load must succeed first.
 */
#include "ReferenceLatencies.h"

bool ReferenceLatencies::load (const juce::File& program, bool lowLatency, juce::String& error)
{
    juce::ChildProcess child;
    juce::StringArray command { program.getFullPathName() };

    if (lowLatency)
        command.add ("--low-latency");

    if (! child.start (command, juce::ChildProcess::wantStdOut))
    {
        error = "could not start " + program.getFullPathName();
        return false;
    }

    // All output is read before waiting; a run longer than 60 s or a nonzero exit code counts as
    // failure.
    const auto output = child.readAllProcessOutput();

    if (! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
    {
        error = program.getFileName() + " failed";
        return false;
    }

    for (auto& line : juce::StringArray::fromLines (output))
    {
        auto fields = juce::StringArray::fromTokens (line, " ", {});

        // Only lines with exactly four space-separated fields count, e.g. "48000 512 2 256" maps
        // 48000/512/2 to 256; a repeated key keeps the last value.
        if (fields.size() == 4)
            latencies[{ fields[0].getIntValue(), fields[1].getIntValue(), fields[2].getIntValue() }] = fields[3].getIntValue();
    }

    if (latencies.empty())
    {
        error = program.getFileName() + " printed no latencies";
        return false;
    }

    return true;
}

int ReferenceLatencies::get (double sampleRate, int blockSize, int channels) const
{
    // The rate is rounded to fit the integer keys, so 44100.0 looks up 44100.
    const auto it = latencies.find ({ juce::roundToInt (sampleRate), blockSize, channels });
    return it != latencies.end() ? it->second : -1;
}
