#pragma once

#include "processor/PluginProcessor.h"

/** Gets a processor ready for offline rendering, tests and benchmarks.

    Sets the layout, prepares, then feeds a fixed stretch of silence while the
    convolutions' background loader swaps the designed responses in. Because the
    pre-roll length is fixed and silent, every render that follows is identical from
    run to run. A host needs none of this: it prepares long before playback starts.

    Returns false when the layout is refused or the filters never arrived.
*/
bool primeForOfflineRendering (SorvendalAudioProcessor& processor, double sampleRate, int blockSize,
                               int channels, double preRollSeconds = 0.5);
