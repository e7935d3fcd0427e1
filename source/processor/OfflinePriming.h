#pragma once

#include "processor/PluginProcessor.h"

/** Gets a processor ready for offline rendering, tests and benchmarks: sets a mono or
    stereo layout and prepares, as a host does before its first block. The first block
    after it is already fully processed.

    Returns false when the layout is refused.
*/
bool primeForOfflineRendering (SorvendalAudioProcessor& processor, double sampleRate, int blockSize, int channels);
