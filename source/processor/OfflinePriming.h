#pragma once

#include "processor/PluginProcessor.h"

/** Sets a mono or stereo layout and prepares, as a host does before its first block: how
    the renderer, the tests and the benchmarks get a processor ready. The first block after
    it is already fully processed.

    Returns false when the layout is refused.
*/
bool layOutAndPrepare (SorvendalAudioProcessor& processor, double sampleRate, int blockSize, int channels);
