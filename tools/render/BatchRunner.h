#pragma once

#include <cstddef>
#include <functional>

/** Runs a batch of independent items on a few threads. Each thread takes the next index
    from a shared counter, so every item runs exactly once and the items may finish in any
    order; whatever an item produces belongs in a slot of its own index.

    Some work may only happen on the thread that owns the GUI (building an editor). Each
    item gets a MainThreadCall that hands such work to the thread which called run(): it
    runs the work while the other items go on, and the item continues once it is done.
*/
class BatchRunner
{
public:
    /** Runs work on the thread that called run() and returns when it has finished. */
    using MainThreadCall = std::function<void (const std::function<void()>& work)>;
    using Item = std::function<void (size_t index, const MainThreadCall& onMainThread)>;

    /** One thread per core, and never none. */
    static int defaultJobCount();

    /** Returns once every item has run. With one job, or one item, everything runs on the
        calling thread. An exception escaping an item is thrown again from here once the
        other threads have finished. */
    static void run (size_t numItems, int jobs, const Item& item);
};
