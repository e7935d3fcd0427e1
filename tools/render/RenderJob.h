#pragma once

#include "InputAudioFile.h"
#include "RenderOptions.h"
#include "RenderResult.h"

#include <functional>

/** Renders one opened input through a fresh processor into one WAV file, the way a host
    plays it: prepared for the file's rate and channels, then fixed-size blocks.

    The processor is primed (silent pre-roll until its filters are in) so the output
    depends on nothing but the input and the settings.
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
    };

    using ProgressCallback = std::function<void (double fraction)>;

    /** How much audio before the end of the file the editor watches, to draw its trail. */
    static constexpr double snapshotTrailSeconds = 0.3;
    static constexpr int snapshotTicks = 12;

    explicit RenderJob (Settings settings);

    /** Writes output only when everything succeeded; otherwise it is left as it was. */
    juce::Result render (InputAudioFile& input, const juce::File& output, RenderResult& result,
                         const ProgressCallback& progress = {});

private:
    Settings settings;
};
