#pragma once

#include "processor/PluginProcessor.h"

/** Sets a mono or stereo layout, with a mono or stereo key bus when `keyChannels` is 1 or 2
    (0: the key bus off), and prepares, as a host does before its first block: how the
    renderer, the tests and the benchmarks get a processor ready. The first block after it is
    already fully processed. Blocks then carry the key's channels after the main ones.

    Returns false when the layout is refused.
*/
bool layOutAndPrepare (SorvendalAudioProcessor& processor, double sampleRate, int blockSize, int channels,
                       int keyChannels = 0);
