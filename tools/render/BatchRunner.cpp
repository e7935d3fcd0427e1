/*
 * Items are spread across worker threads that share an atomic counter, while the calling thread
 * serves the work that items hand back to it. A worker that calls onMainThread adds a
 * stack-allocated Handover to a queue under the mutex and waits on the condition variable until
 * the calling thread has run it. The calling thread leaves its loop only when the queue is empty
 * and no workers are left. It then joins the threads and rethrows the first exception that escaped
 * an item.
 */
#include "BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int BatchRunner::defaultJobCount()
{
    // hardware_concurrency may not know, and then says 0.
    return (int) std::max (1u, std::thread::hardware_concurrency());
}

void BatchRunner::run (size_t numItems, int jobs, const Item& item)
{
    // There are never more threads than items: 3 items with 8 jobs give 3 threads, and 0 items
    // take the inline path and do nothing.
    const auto numThreads = std::min (numItems, (size_t) std::max (1, jobs));

    if (numThreads <= 1)
    {
        const MainThreadCall inPlace = [] (const std::function<void()>& work) { work(); };
        for (size_t index = 0; index < numItems; ++index)
            item (index, inPlace);
        return;
    }

    // A Handover lives on the waiting worker's stack. It stays valid because that worker does not
    // return until done is set.
    struct Handover
    {
        const std::function<void()>* work;
        bool done = false;
        std::exception_ptr error;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Handover*> handovers;
    size_t running = numThreads;
    std::exception_ptr firstError;
    std::atomic<size_t> next { 0 };

    const MainThreadCall onMainThread = [&] (const std::function<void()>& work)
    {
        Handover handover { &work, false, {} };
        std::unique_lock lock (mutex);
        handovers.push_back (&handover);
        changed.notify_all();
        // An exception from the work is rethrown in the worker. If the item does not catch it, it
        // becomes a candidate for firstError.
        changed.wait (lock, [&handover] { return handover.done; });

        if (handover.error)
            std::rethrow_exception (handover.error);
    };

    const auto worker = [&]
    {
        // Each fetch-add hands out a distinct index, so each item runs once. A thread stops at its
        // first index at or past numItems.
        for (auto index = next++; index < numItems; index = next++)
        {
            try
            {
                item (index, onMainThread);
            }
            catch (...)
            {
                // Only the first exception is kept, and later ones are dropped. The worker then
                // goes on to its next item.
                const std::scoped_lock lock (mutex);
                if (! firstError)
                    firstError = std::current_exception();
            }
        }

        const std::scoped_lock lock (mutex);
        // running is decremented under the lock so the calling thread's wait sees the change.
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    for (size_t i = 0; i < numThreads; ++i)
        threads.emplace_back (worker);

    // This thread serves the handed-over work until every worker has run out of items.
    {
        std::unique_lock lock (mutex);
        for (;;)
        {
            changed.wait (lock, [&] { return ! handovers.empty() || running == 0; });

            // The loop breaks only on an empty queue, so pending handovers are always served
            // before the calling thread stops.
            if (handovers.empty())
                break;

            auto* handover = handovers.front();
            handovers.pop_front();
            // The lock is released while the work runs, so other workers can queue work or finish
            // in the meantime.
            lock.unlock();

            try
            {
                (*handover->work)();
            }
            catch (...)
            {
                handover->error = std::current_exception();
            }

            // done is set under the lock, so the worker's wait predicate cannot miss the change.
            lock.lock();
            handover->done = true;
            changed.notify_all();
        }
    }

    for (auto& thread : threads)
        thread.join();

    if (firstError)
        std::rethrow_exception (firstError);
}
