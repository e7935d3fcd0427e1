#pragma once

#include <algorithm>
#include <vector>

#include <juce_core/juce_core.h>

/** A whole-sample delay on a power-of-two ring, for any number of channels.

    Every audio delay of the plug-in is a whole number of samples at every supported rate
    (FIR centre taps, the oversampler's 49 samples, the look-ahead and protection delays),
    and at whole-sample delays the framework's interpolating delay lines give exactly this
    result at a fraction of the cost per sample.
*/
class SampleDelay
{
public:
    /** Allocates room for `maximumDelay` samples per channel and clears it. */
    void prepare (int numChannels, int maximumDelay)
    {
        size = (size_t) juce::nextPowerOfTwo (std::max (1, maximumDelay) + 1);
        mask = size - 1;
        buffers.assign ((size_t) std::max (1, numChannels), std::vector<float> (size, 0.0f));
        writePositions.assign (buffers.size(), 0);
    }

    void setDelay (int delaySamples) noexcept { delay = (size_t) juce::jlimit (0, (int) mask, delaySamples); }
    int getDelay() const noexcept             { return (int) delay; }

    void reset() noexcept
    {
        for (auto& buffer : buffers)
            std::fill (buffer.begin(), buffer.end(), 0.0f);
    }

    /** Writes x and returns the sample written `delay` samples ago. */
    float process (int channel, float x) noexcept
    {
        auto& buffer = buffers[(size_t) channel];
        auto& writePosition = writePositions[(size_t) channel];
        buffer[writePosition] = x;
        const float y = buffer[(writePosition - delay) & mask];
        writePosition = (writePosition + 1) & mask;
        return y;
    }

    /** The same for a block, in place. */
    void process (int channel, float* samples, int numSamples) noexcept
    {
        process (channel, samples, samples, numSamples);
    }

    /** The same for a block, from input to output (which may be the same array): the block is
        written into the ring and the delayed block read back, as copies of at most two runs
        each instead of a step per sample. */
    void process (int channel, const float* input, float* output, int numSamples) noexcept
    {
        auto& buffer = buffers[(size_t) channel];
        auto& writePosition = writePositions[(size_t) channel];

        // A piece may not overwrite what it has still to read: at most size - delay samples.
        const int longestPiece = (int) (size - delay);
        for (int start = 0; start < numSamples; start += longestPiece)
        {
            const int count = std::min (longestPiece, numSamples - start);
            copyIntoRing (buffer, writePosition, input + start, count);
            copyFromRing (buffer, (writePosition - delay) & mask, output + start, count);
            writePosition = (writePosition + (size_t) count) & mask;
        }
    }

private:
    void copyIntoRing (std::vector<float>& buffer, size_t position, const float* from, int count) const noexcept
    {
        const size_t first = std::min ((size_t) count, size - position);
        std::copy (from, from + first, buffer.begin() + (std::ptrdiff_t) position);
        std::copy (from + first, from + count, buffer.begin());
    }

    void copyFromRing (const std::vector<float>& buffer, size_t position, float* to, int count) const noexcept
    {
        const size_t first = std::min ((size_t) count, size - position);
        std::copy (buffer.begin() + (std::ptrdiff_t) position, buffer.begin() + (std::ptrdiff_t) (position + first), to);
        std::copy (buffer.begin(), buffer.begin() + (std::ptrdiff_t) ((size_t) count - first), to + first);
    }

    std::vector<std::vector<float>> buffers;
    std::vector<size_t> writePositions;
    size_t size = 1, mask = 0, delay = 0;
};
