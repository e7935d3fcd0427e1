#pragma once

#include <array>
#include <atomic>
#include <vector>

/** The centre frequencies of the analysis bins 0 .. lowBinLimit + 2, as preparation
    publishes them for readers on other threads (the editor's timer).

    The storage has a fixed capacity and never moves, so a reader can never touch memory
    that a preparation freed. A version number, odd while a preparation writes, tells a
    reader whether what it copied is one whole layout rather than a mix of two.
*/
class BinLayout
{
public:
    /** Every bin up to Nyquist of the shortest frame, plus the two above the limit: only
        rates far below any host's need that many; faster rates use longer frames with
        wider-spaced bins below 200 Hz. */
    static constexpr int capacity = (1 << 14) / 2 + 3;

    /** Preparation only: bin i lies at i x binWidthHz. */
    void publish (double binWidthHz, int lowBinLimit) noexcept
    {
        const int limit = lowBinLimit < capacity - 3 ? lowBinLimit : capacity - 3;
        version.fetch_add (1, std::memory_order_acq_rel);

        for (int i = 0; i < limit + 3; ++i)
            frequencies[(size_t) i].store ((double) i * binWidthHz, std::memory_order_relaxed);

        publishedLimit.store (limit, std::memory_order_relaxed);
        version.fetch_add (1, std::memory_order_release);
    }

    /** For the thread that prepares and processes. */
    int getLowBinLimit() const noexcept  { return publishedLimit.load (std::memory_order_relaxed); }
    size_t size() const noexcept         { return (size_t) getLowBinLimit() + 3; }
    double operator[] (size_t bin) const noexcept { return frequencies[bin].load (std::memory_order_relaxed); }

    /** From any thread: copies one whole layout into `destination` (resized to limit + 3)
        and returns its bin limit, or -1 while a preparation is rewriting it. */
    int copyTo (std::vector<double>& destination) const
    {
        const auto before = version.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            return -1;

        const int limit = publishedLimit.load (std::memory_order_relaxed);
        destination.resize ((size_t) limit + 3);

        for (size_t i = 0; i < destination.size(); ++i)
            destination[i] = frequencies[i].load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);
        return version.load (std::memory_order_relaxed) == before ? limit : -1;
    }

private:
    std::array<std::atomic<double>, capacity> frequencies {};
    std::atomic<int> publishedLimit { -1 };
    std::atomic<unsigned> version { 0 };
};
