/*
 * Measures what a primed processor costs by sampling heap use and peak resident size around the
 * creation of two instances at one rate.
 */
#include "InstanceMemory.h"

#include "processor/OfflinePriming.h"

#include <malloc.h>
#include <sys/resource.h>

namespace
{
double heapInUseMiB()
{
    // Summed over every arena, so allocations of any thread are counted.
    const auto info = mallinfo2();
    // Bytes in use in the arenas plus bytes in separately mapped blocks.
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double peakResidentMiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

std::unique_ptr<SorvendalAudioProcessor> makePrimedInstance (double sampleRate)
{
    auto processor = std::make_unique<SorvendalAudioProcessor>();
    layOutAndPrepare (*processor, sampleRate, 512, 2);
    return processor;
}
} // namespace

InstanceMemory InstanceMemory::measure (double sampleRate)
{
    InstanceMemory figures;
    figures.sampleRate = sampleRate;

    const auto heapBefore = heapInUseMiB();
    const auto residentBefore = peakResidentMiB();

    auto first = makePrimedInstance (sampleRate);
    const auto heapWithOne = heapInUseMiB();
    // Resident growth is taken after the first instance only, since the peak cannot reveal later
    // growth reliably.
    figures.peakResidentGrowthMiB = peakResidentMiB() - residentBefore;

    // The first instance is kept alive while the second is built, so the second difference leaves
    // out one-off framework setup.
    auto second = makePrimedInstance (sampleRate);
    figures.firstInstanceHeapMiB = heapWithOne - heapBefore;
    figures.furtherInstanceHeapMiB = heapInUseMiB() - heapWithOne;
    return figures;
}
