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

    /** Adds the squares of the first numSamples of each measured channel. */
    void accumulate (const float* const* channels, int channelsAvailable, int numSamples) noexcept
    {
        for (int c = 0; c < std::min (numChannels, channelsAvailable); ++c)
        {
            auto* bins = history.getWritePointer (c);
            auto& count = sampleCount[(size_t) c];
            auto& index = writeIndex[(size_t) c];
            const float* samples = channels[c];

            for (int i = 0; i < numSamples; ++i)
            {
                bins[index] += samples[i] * samples[i];

                if (++count >= binLength)
                {
                    index = index + 1 < numBins ? index + 1 : 0;
                    bins[index] = 0.0f;
                    count = 0;
                }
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
