#pragma once

#include <vector>

#include "dsp/FirConvolver.h"

/** A FIR convolver whose partitions follow the blocks the host actually sends.

    Hosts announce a maximum block length and often send much shorter blocks (a host that
    announces 4096 samples may play 64 at a time). Partitions sized for the announced length
    then cost several times what short blocks need. This keeps a second convolver with short
    partitions and hands the work to it once a run of short blocks has arrived, and back once
    a run of long ones has. The convolver taking over is primed with the recent input, kept
    for that purpose, so its outputs are the filter's from its first sample; the two differ by
    float rounding only. A host that sends the blocks it announced never switches.
*/
class AdaptiveFirConvolver
{
public:
    /** Consecutive blocks that must call for the other partition size before it takes over. */
    static constexpr int blocksBeforeSwitching = 8;

    /** Takes a copy of the response and sizes everything for blocks of up to maximumBlockSize;
        the convolver for that size runs first. Never call from the audio thread. */
    void prepare (const float* response, int responseLength, int maximumBlockSize);

    /** Forgets all past input; the convolver for the announced size runs again. */
    void reset() noexcept;

    /** Convolves numSamples samples in place; any length, even above the prepared maximum. */
    void process (float* samples, int numSamples) noexcept;

    /** The partition size of the convolver running now. */
    int getPartitionSize() const noexcept { return running->getPartitionSize(); }

private:
    void keepInput (const float* samples, int numSamples) noexcept;
    void switchTo (FirConvolver& next) noexcept;

    FirConvolver announced, shortBlocks;
    FirConvolver* running = &announced;
    bool adaptive = false;   // false when the announced size already gets the short partitions
    int votesToSwitch = 0;   // consecutive blocks that called for the convolver not running

    std::vector<float> recentInput;  // a ring of at least the last responseLength - 1 inputs
    std::vector<float> priming;      // what the convolver taking over is fed, then discarded
    int recentMask = 0;
    int recentWrite = 0;
    int primingLength = 0;           // responseLength - 1: all a future output depends on
};
