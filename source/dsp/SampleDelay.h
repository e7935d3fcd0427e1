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

    void process (int channel, float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = process (channel, samples[i]);
    }

private:
    std::vector<std::vector<float>> buffers;
    std::vector<size_t> writePositions;
    size_t size = 1, mask = 0, delay = 0;
};
