#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

/** The centre frequencies of the analysis bins 0 .. lowBinLimit + 2, as preparation
    publishes them for readers on other threads (the editor's timer).

    Bin i lies at i x binWidth, so the whole layout is two numbers: the bin width and the
    limit, published together in one 64-bit atomic. A reader on any thread loads both at
    once and always gets one whole layout, never a mix of two, with no storage to outlive
    and nothing to retry.
*/
class BinLayout
{
public:
    /** Preparation only: bin i lies at i x binWidthHz. */
    void publish (double binWidthHz, int lowBinLimit) noexcept
    {
        const auto width = (float) binWidthHz;
        std::uint32_t widthBits = 0;
        std::memcpy (&widthBits, &width, sizeof (width));
        packed.store (((std::uint64_t) widthBits << 32) | (std::uint32_t) lowBinLimit, std::memory_order_release);
    }

    /** For the thread that prepares and processes. */
    int getLowBinLimit() const noexcept  { return limitOf (packed.load (std::memory_order_relaxed)); }
    size_t size() const noexcept         { return (size_t) getLowBinLimit() + 3; }
    double operator[] (size_t bin) const noexcept { return (double) bin * widthOf (packed.load (std::memory_order_relaxed)); }

    /** From any thread: copies one whole layout into `destination` (resized to limit + 3)
        and returns its bin limit (-1 before the first preparation). */
    int copyTo (std::vector<double>& destination) const
    {
        const auto layout = packed.load (std::memory_order_acquire);
        const int limit = limitOf (layout);
        const double width = widthOf (layout);
        destination.resize (limit < 0 ? 0 : (size_t) limit + 3);

        for (size_t i = 0; i < destination.size(); ++i)
            destination[i] = (double) i * width;

        return limit;
    }

private:
    static int limitOf (std::uint64_t layout) noexcept { return (int) (std::int32_t) (std::uint32_t) layout; }

    static double widthOf (std::uint64_t layout) noexcept
    {
        const auto widthBits = (std::uint32_t) (layout >> 32);
        float width = 0.0f;
        std::memcpy (&width, &widthBits, sizeof (width));
        return (double) width;
    }

    std::atomic<std::uint64_t> packed { 0xffffffffu }; // width 0, limit -1: nothing published yet
};
