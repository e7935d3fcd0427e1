#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

/** Sliding-window mean square built from 5 ms bins of summed squares.

    Bins follow sample time, not block boundaries, so blocks of any length may be fed.
    The bin being filled never takes part in a reading: a reading covers exactly
    numBins - 1 complete bins. A bad sample only spoils its own bin, which is cleared
    when the ring comes round to it again.
*/
class SlidingBinRing
{
public:
    void prepare (int channels, double rate, int binsPerChannel)
    {
        numChannels = channels;
        binLength = std::max (1, (int) rate / 200);
        numBins = std::max (2, binsPerChannel);

        if (history.getNumChannels() != numChannels || history.getNumSamples() != numBins)
            history.setSize (numChannels, numBins);

        history.clear();
        sampleCount.assign ((size_t) numChannels, 0);
        writeIndex.assign ((size_t) numChannels, 0);
        binsCompleted.assign ((size_t) numChannels, 0);
        totals.assign ((size_t) numChannels, {});
    }

    /** Forgets every sample taken so far, as preparation leaves it. */
    void reset() noexcept
    {
        history.clear();
        std::fill (sampleCount.begin(), sampleCount.end(), 0);
        std::fill (writeIndex.begin(), writeIndex.end(), 0);
        std::fill (binsCompleted.begin(), binsCompleted.end(), 0);
        std::fill (totals.begin(), totals.end(), Total {});
    }

    /** Adds the squares of the first numSamples of each measured channel. */
    void accumulate (const float* const* channels, int channelsAvailable, int numSamples) noexcept
    {
        for (int c = 0; c < std::min (numChannels, channelsAvailable); ++c)
        {
            const float* samples = channels[c];
            accumulate (c, numSamples, [&samples] { return *samples++; });
        }
    }

    /** Adds the squares of numSamples values drawn from `next`, in order, to one channel; lets
        a caller compute each value (a weighting filter, say) in the same pass. */
    template <typename Source>
    void accumulate (int channel, int numSamples, Source&& next) noexcept
    {
        auto* bins = history.getWritePointer (channel);
        auto& count = sampleCount[(size_t) channel];
        auto& index = writeIndex[(size_t) channel];

        // A run at a time up to the end of the current bin, the sum held in a register.
        for (int done = 0; done < numSamples;)
        {
            const int run = std::min (numSamples - done, binLength - count);
            float sum = bins[index];

            for (int i = 0; i < run; ++i)
            {
                const float x = next();
                sum += x * x;
            }

            bins[index] = sum;
            done += run;
            count += run;

            if (count >= binLength)
            {
                completeBin (channel, bins, index);
                count = 0;
            }
        }
    }

    /** True when channels 0 and 1 stand at the same place in their bins, as they do whenever
        both are fed the same blocks. */
    bool firstTwoInStep() const noexcept
    {
        return numChannels >= 2 && sampleCount[0] == sampleCount[1] && writeIndex[0] == writeIndex[1];
    }

    /** The same as accumulate for channels 0 and 1 at once (they must be in step), with
        `next (left, right)` giving both channels' values for a sample. The two channels'
        sums are independent chains, so the processor runs them side by side; each channel's
        arithmetic is exactly what accumulate does. */
    template <typename Source>
    void accumulateFirstTwo (int numSamples, Source&& next) noexcept
    {
        jassert (firstTwoInStep());
        auto* left = history.getWritePointer (0);
        auto* right = history.getWritePointer (1);
        int count = sampleCount[0];
        int index = writeIndex[0];

        for (int done = 0; done < numSamples;)
        {
            const int run = std::min (numSamples - done, binLength - count);
            float sumLeft = left[index], sumRight = right[index];

            for (int i = 0; i < run; ++i)
            {
                float x, y;
                next (x, y);
                sumLeft += x * x;
                sumRight += y * y;
            }

            left[index] = sumLeft;
            right[index] = sumRight;
            done += run;
            count += run;

            if (count >= binLength)
            {
                int rightIndex = index;
                completeBin (0, left, index);
                completeBin (1, right, rightIndex);
                count = 0;
            }
        }

        sampleCount[0] = sampleCount[1] = count;
        writeIndex[0] = writeIndex[1] = index;
    }

    /** Mean square of one channel over the complete bins, floored at 1e-21.

        The complete bins' total follows each completed bin (see completeBin), so a reading
        costs no summing unless the total has to be summed afresh. */
    float meanSquare (int channel) const noexcept
    {
        auto& total = totals[(size_t) channel];
        if (! total.valid)
            total = { sumCompleteBins (channel), true };

        const float mean = (float) (total.value / (double) ((numBins - 1) * binLength));
        return mean > 1e-21f ? mean : 1e-21f;
    }

    int getNumChannels() const noexcept     { return numChannels; }
    int getBinLength() const noexcept       { return binLength; }
    int getNumBins() const noexcept         { return numBins; }
    int getWriteIndex (int c) const noexcept { return writeIndex[(size_t) c]; }
    int getSampleCount (int c) const noexcept { return sampleCount[(size_t) c]; }

private:
    struct Total
    {
        double value = 0.0;
        bool valid = false; // false: sum the complete bins afresh at the next reading
    };

    /** Moves one channel's ring on by a bin: the bin at `index` is complete and joins the
        reading, and the oldest complete bin, next in the ring, leaves it and starts again from
        nothing. The reading's total follows with one addition and one subtraction in double
        precision. It is summed afresh instead once per turn of the ring, so rounding cannot
        build up, whenever the bin leaving holds more than half of it, whose subtraction would
        cancel most of its digits (a loud passage leaving the window), and whenever either is
        not finite. */
    void completeBin (int channel, float* bins, int& index) noexcept
    {
        auto& total = totals[(size_t) channel];
        const double completed = bins[index];
        index = index + 1 < numBins ? index + 1 : 0;
        const double leaving = bins[index];
        bins[index] = 0.0f;
        ++binsCompleted[(size_t) channel];

        const double joined = total.value + completed;
        if (total.valid && index != 0 && std::isfinite (joined) && leaving <= 0.5 * joined)
            total.value = joined - leaving;
        else
            total.valid = false;
    }

    /** The complete bins, the bin being filled left out, in double precision. */
    double sumCompleteBins (int channel) const noexcept
    {
        const auto* bins = history.getReadPointer (channel);
        const int current = writeIndex[(size_t) channel];
        return sumOf (bins, 0, current) + sumOf (bins, current + 1, numBins);
    }

    /** bins[from, to) in four interleaved partial sums: no chain of dependent additions ties
        one bin to the next, so a reading costs a fraction of a running float's 600 additions
        one after another, and in double precision it is the more exact of the two. */
    static double sumOf (const float* bins, int from, int to) noexcept
    {
        double partial[4] = {};
        int k = from;
        for (; k + 4 <= to; k += 4)
            for (int j = 0; j < 4; ++j)
                partial[j] += (double) bins[k + j];
        for (; k < to; ++k)
            partial[0] += (double) bins[k];
        return (partial[0] + partial[1]) + (partial[2] + partial[3]);
    }

    juce::AudioBuffer<float> history;
    std::vector<int> sampleCount, writeIndex;
    std::vector<std::uint64_t> binsCompleted;  // per channel, since preparation or reset
    mutable std::vector<Total> totals;         // per channel: the complete bins' total
    int numChannels = 0;
    int binLength = 1;
    int numBins = 2;
};
