/*
 * Hands a FIR response to one of two FirConvolver instances, switching to short partitions after a
 * run of short blocks and back after long ones. process votes per block, records the block's input
 * in a ring, then convolves in place; switchTo primes the incoming convolver from that ring so its
 * output continues the filter.
 */
#include "dsp/AdaptiveFirConvolver.h"

#include <algorithm>

#include <juce_core/juce_core.h>

void AdaptiveFirConvolver::prepare (const float* response, int responseLength, int maximumBlockSize)
{
    announced.prepare (response, responseLength, maximumBlockSize);

    const int shortPartition = FirConvolver::choosePartitionSize (responseLength, 1);
    adaptive = shortPartition < announced.getPartitionSize();
    if (adaptive)
        shortBlocks.prepare (response, responseLength, 1, shortPartition);

    primingLength = std::max (0, responseLength - 1);
    // Power-of-two ring so indices wrap with & recentMask; a 622-tap response keeps 621 inputs in
    // a 1024-slot ring, mask 1023.
    const int ringSize = juce::nextPowerOfTwo (std::max (1, primingLength));
    recentInput.assign ((size_t) (adaptive ? ringSize : 0), 0.0f);
    priming.assign ((size_t) (adaptive ? primingLength : 0), 0.0f);
    recentMask = ringSize - 1;

    reset();
}

void AdaptiveFirConvolver::reset() noexcept
{
    announced.reset();
    shortBlocks.reset();
    running = &announced;
    votesToSwitch = 0;
    std::fill (recentInput.begin(), recentInput.end(), 0.0f);
    recentWrite = 0;
}

void AdaptiveFirConvolver::process (float* samples, int numSamples) noexcept
{
    if (adaptive && numSamples > 0)
    {
        // A block calls for the short partitions when they are what the block's own length
        // would be given.
        const bool callsForShort = FirConvolver::choosePartitionSize (primingLength + 1, numSamples) <= shortBlocks.getPartitionSize();
        FirConvolver& wanted = callsForShort ? shortBlocks : announced;
        votesToSwitch = &wanted == running ? 0 : votesToSwitch + 1;
        if (votesToSwitch >= blocksBeforeSwitching)
            switchTo (wanted);

        // Kept after any switch and before running->process, since processing overwrites samples
        // and the priming must hold only inputs from before this block.
        keepInput (samples, numSamples);
    }

    running->process (samples, numSamples);
}

void AdaptiveFirConvolver::keepInput (const float* samples, int numSamples) noexcept
{
    const int ringSize = recentMask + 1;
    const int count = std::min (numSamples, ringSize);
    // Only the newest ringSize inputs can matter: a 4096-sample block into a 1024-slot ring keeps
    // its last 1024.
    samples += numSamples - count;

    const int first = std::min (count, ringSize - recentWrite);
    std::copy (samples, samples + first, recentInput.begin() + recentWrite);
    std::copy (samples + first, samples + count, recentInput.begin());
    recentWrite = (recentWrite + count) & recentMask;
}

void AdaptiveFirConvolver::switchTo (FirConvolver& next) noexcept
{
    // The next outputs depend on the last responseLength - 1 inputs only: fed those, the
    // convolver taking over is where it would be had it run all along.
    const int start = (recentWrite - primingLength) & recentMask;
    const int first = std::min (primingLength, recentMask + 1 - start);
    std::copy (recentInput.begin() + start, recentInput.begin() + start + first, priming.begin());
    std::copy (recentInput.begin(), recentInput.begin() + (primingLength - first), priming.begin() + first);

    next.reset();
    // The priming's outputs are discarded; only the convolver's internal history is wanted.
    next.process (priming.data(), primingLength);
    running = &next;
    votesToSwitch = 0;
}
