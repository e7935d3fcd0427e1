#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ValidationLog;

/** Finds the built bundle in one format and creates, lays out and prepares instances
    of it the way a host does. Runs on the message thread. */
class PluginHost
{
public:
    /** The four controls, found by their names as the host shows them. */
    struct Controls
    {
        juce::AudioProcessorParameter* depth = nullptr;
        juce::AudioProcessorParameter* q = nullptr;
        juce::AudioProcessorParameter* enrichment = nullptr;
        juce::AudioProcessorParameter* bypass = nullptr;

        bool complete() const noexcept { return depth != nullptr && q != nullptr && enrichment != nullptr && bypass != nullptr; }
        std::array<juce::AudioProcessorParameter*, 3> continuous() const { return { depth, q, enrichment }; }
    };

    PluginHost (const juce::String& formatName, const juce::File& bundle, ValidationLog& log);

    bool isLoaded() const noexcept                  { return description != nullptr; }
    const juce::String& getFormatName() const       { return formatName; }
    const juce::PluginDescription& getDescription() const { return *description; }

    /** A fresh, unprepared instance; nullptr (and a failure logged) if it cannot be created.
        In low-latency mode (startInLowLatencyMode) its "Low latency" switch is on. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512);

    /** Every instance created from now on has "Low latency" switched on before the host prepares
        it, as a project saved in that mode opens; every check then runs in that mode. */
    void startInLowLatencyMode (bool shouldStartInLowLatency) noexcept { lowLatency = shouldStartInLowLatency; }
    bool isInLowLatencyMode() const noexcept { return lowLatency; }

    /** Switches "Low latency" on unless it is; fails if the instance has no such switch. */
    bool switchToLowLatency (juce::AudioPluginInstance& instance);

    /** Lays out the main buses, prepares and lets the wrapper's deferred messages (latency) arrive. */
    bool prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int channels);

    /** Same layout and preparation, without waiting for messages. */
    static bool applyLayout (juce::AudioPluginInstance& instance, int channels);

    /** Some wrappers add a bypass of their own; the plug-in's own "Bypass" is preferred. */
    static Controls findControls (juce::AudioPluginInstance& instance);

    /** Runs the message loop: VST3 wrappers report latency and parameter changes through it. */
    static void pumpMessages (int milliseconds);

    /** Plays silence through a freshly prepared instance, as a host does before playback,
        so every meter and detector starts from a settled state. */
    void warmUp (juce::AudioPluginInstance& instance, int channels, double seconds = 0.5);

private:
    /** Fails unless the binary the host mapped lies inside the bundle under test. */
    void checkLoadedBinary();
    juce::StringArray loadedBinariesNamedLikeTheBundles() const;

    juce::String formatName;
    ValidationLog& log;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::PluginDescription> description;
    juce::File bundleUnderTest;
    bool checkedLoadedBinary = false;
    bool lowLatency = false;
};
