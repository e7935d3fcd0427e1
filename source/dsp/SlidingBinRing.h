#pragma once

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
    }

    /** Forgets every sample taken so far, as preparation leaves it. */
    void reset() noexcept
    {
        history.clear();
        std::fill (sampleCount.begin(), sampleCount.end(), 0);
        std::fill (writeIndex.begin(), writeIndex.end(), 0);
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
                index = index + 1 < numBins ? index + 1 : 0;
                bins[index] = 0.0f;
                count = 0;
            }
        }
    }

    /** Mean square of one channel over the complete bins, floored at 1e-21. */
    float meanSquare (int channel) const noexcept
    {
        const auto* bins = history.getReadPointer (channel);
        const int current = writeIndex[(size_t) channel];
        float total = 0.0f;

        for (int k = 0; k < numBins; ++k)
            if (k != current)
                total += bins[k];

        const float mean = total * (1.0f / (float) ((numBins - 1) * binLength));
        return mean > 1e-21f ? mean : 1e-21f;
    }

    int getNumChannels() const noexcept     { return numChannels; }
    int getBinLength() const noexcept       { return binLength; }
    int getNumBins() const noexcept         { return numBins; }
    int getWriteIndex (int c) const noexcept { return writeIndex[(size_t) c]; }
    int getSampleCount (int c) const noexcept { return sampleCount[(size_t) c]; }

private:
    juce::AudioBuffer<float> history;
    std::vector<int> sampleCount, writeIndex;
    int numChannels = 0;
    int binLength = 1;
    int numBins = 2;
};
