#pragma once

#include "InputAudioFile.h"
#include "RenderOptions.h"
#include "RenderResult.h"

#include <functional>

class AtomicWavWriter;
class SorvendalAudioProcessor;

/** Renders one opened input through a fresh processor into one WAV file, the way a host
    plays it: prepared for the file's rate and channels, then fixed-size blocks.

    A fresh processor, laid out and prepared before the first block, so the output depends
    on nothing but the input and the settings.
*/
class RenderJob
{
public:
    struct Settings
    {
        std::map<juce::String, float> parameterValues;
        int blockSize = 512;
        bool keepLatency = false;
        OutputBits bits = OutputBits::sameAsInput;
        bool takeSnapshot = false;
        juce::File keyFile; // played on the key bus when set
    };

    using ProgressCallback = std::function<void (double fraction)>;

    /** Runs work on the thread that owns the GUI and returns once it is done. */
    using MainThreadCall = std::function<void (const std::function<void()>& work)>;

    /** The editor watches the end of the file for this many of its 20 ms display ticks,
        so its spectrum trail shows the last moments of the audio. */
    static constexpr int snapshotTicks = 15;
    static constexpr double snapshotTickSeconds = 0.02;

    explicit RenderJob (Settings settings);

    /** Opens the key file and checks it against an opened input: the same rate, mono or stereo. */
    static juce::Result openKey (const juce::File& keyFile, const InputAudioFile& input, InputAudioFile& key);

    /** Writes output only when everything succeeded; otherwise it is left as it was.

        Safe to call from several threads at once, each with its own input: every call
        renders through a processor of its own. The editor for a snapshot, though, may only
        be built on the message thread, so a caller on another thread passes onMainThread
        to have that part, the last few ticks of audio, run there. */
    juce::Result render (InputAudioFile& input, const juce::File& output, RenderResult& result,
                         const ProgressCallback& progress = {}, const MainThreadCall& onMainThread = {}) const;

private:
    /** Everything that changes while one file is rendered. */
    struct Pass
    {
        InputAudioFile& input;
        InputAudioFile* key; // none without a key file
        SorvendalAudioProcessor& processor;
        AtomicWavWriter& writer;
        RenderResult& result;
        const ProgressCallback& progress;
        juce::AudioBuffer<float> buffer;
        juce::AudioBuffer<float> keyBuffer;
        juce::int64 position = 0;
        juce::int64 samplesToProcess = 0;
        juce::int64 firstOutputSample = 0;
        juce::int64 outputLength = 0;
        juce::Result status = juce::Result::ok();
    };

    /** Processes whole blocks until `until` samples have gone in or something failed. */
    static void processUntil (Pass& pass, juce::int64 until);
    static void processBlock (Pass& pass);

    const Settings settings;
};
