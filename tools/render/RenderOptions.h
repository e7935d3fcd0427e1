#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** How the rendered samples are stored. */
enum class OutputBits
{
    sameAsInput,
    int16,
    int24,
    float32
};

/** Everything the command line asks for, before anything is checked against the files. */
struct RenderOptions
{
    juce::Array<juce::File> inputs;
    juce::File outputFile;        // -o: one input, one output
    juce::File outputDirectory;   // --out-dir: any number of inputs, or the demo

    /** Parameter values as the host shows them, by parameter ID; absent ones keep the plug-in's default. */
    std::map<juce::String, float> parameterValues;

    int blockSize = 512;
    OutputBits bits = OutputBits::sameAsInput;
    bool keepLatency = false;

    /** Files rendered at once; 0 until --jobs says otherwise, which means one per core. */
    int jobs = 0;

    /** --key: the key (side-chain) signal every input is rendered against; Key input goes on. */
    juce::File keyFile;

    juce::File reportFile;
    juce::File snapshotFile;

    bool quiet = false;
    bool demo = false;
    bool showHelp = false;
    bool showVersion = false;

    static constexpr int minimumBlockSize = 16;
    static constexpr int maximumBlockSize = 16384;
    static constexpr int maximumJobs = 256;
};
