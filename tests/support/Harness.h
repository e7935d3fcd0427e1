/*
 * Drives the processor the way a host would and measures what comes out. The constructor lays out
 * the buses and prepares through layOutAndPrepare, recording in primed whether that worked, so
 * tests check primed before rendering. setParameter pushes plain values through each parameter's
 * normalisation. render feeds the input block by block, with key channels after the main ones, and
 * returns only the main channels. The Signals functions build repeatable test inputs from fixed
 * seeds and read back levels, errors, lags and tone amplitudes from the results.
 */
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "processor/OfflinePriming.h"
#include "processor/PluginProcessor.h"

/** Renders signals through a primed processor, the way a host would. */
struct Harness
{
    // The processor member is constructed by its initialiser before this body runs, so it can be
    // prepared here; primed keeps false if preparation fails.
    Harness (double rate = 44100.0, int block = 512, int channelCount = 2, int keyChannelCount = 0)
        : sampleRate (rate), blockSize (block), channels (channelCount), keyChannels (keyChannelCount)
    {
        primed = layOutAndPrepare (*processor, sampleRate, blockSize, channels, keyChannels);
    }

    void setParameter (const char* id, float value)
    {
        // The id must name an existing parameter: the returned pointer is used without a check.
        auto* param = processor->valueTreeState.getParameter (id);
        // The value is given in the parameter's own units and converted to the 0..1 range the host
        // sees, which also notifies the host's listeners.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    int latency() const { return processor->getLatencySamples(); }

    /** Processes `input` (one vector per channel) in host-sized blocks and returns the output.
        `key` (one vector per key channel, as long as the input) rides after the main channels. */
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input, int hostBlock = 0,
                                            const std::vector<std::vector<float>>& key = {})
    {
        // A hostBlock of zero or less falls back to the block size given to the constructor.
        const int block = hostBlock > 0 ? hostBlock : blockSize;
        // The length comes from the first input channel, so input must not be empty and every
        // input and key channel must be at least this long.
        const int length = (int) input[0].size();
        const int total = (int) (input.size() + key.size());
        std::vector<std::vector<float>> output (input.size(), std::vector<float> ((size_t) length));
        // Allocated once at the full block size, so later resizes to shorter blocks need no new
        // memory.
        juce::AudioBuffer<float> buffer (total, block);
        juce::MidiBuffer midi;

        for (int start = 0; start < length; start += block)
        {
            // The last block may be short: a length of 1000 at block 512 renders 512 and then 488.
            const int n = std::min (block, length - start);
            // Every channel is overwritten by the copies below, so keeping or clearing the old
            // contents does not matter.
            buffer.setSize (total, n, false, false, true);
            for (size_t c = 0; c < input.size(); ++c)
                buffer.copyFrom ((int) c, 0, input[c].data() + start, n);
            for (size_t c = 0; c < key.size(); ++c)
                buffer.copyFrom ((int) (input.size() + c), 0, key[c].data() + start, n);

            processor->processBlock (buffer, midi);

            // Only the main channels are copied back; whatever the processor leaves in the key
            // channels is dropped.
            for (size_t c = 0; c < input.size(); ++c)
                std::copy (buffer.getReadPointer ((int) c), buffer.getReadPointer ((int) c) + n, output[c].begin() + start);
        }

        return output;
    }

    // Renders a buffer of one channel, whatever channel count the harness was prepared with.
    std::vector<float> renderMono (const std::vector<float>& input) { return render ({ input })[0]; }

    double sampleRate;
    int blockSize;
    int channels;
    int keyChannels;
    std::unique_ptr<SorvendalAudioProcessor> processor = std::make_unique<SorvendalAudioProcessor>();
    bool primed = false;
};

namespace Signals
{
inline std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude = 0.5f)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return s;
}

inline std::vector<float> whiteNoise (int length, float amplitude = 0.25f, int seed = 1)
{
    // A fixed seed gives the same sequence on every run, so renders can be compared exactly.
    juce::Random random (seed);
    std::vector<float> s ((size_t) length);
    for (auto& x : s)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return s;
}

/** Pink-ish noise (Paul Kellett's economical filter), for spectra that look like music. */
inline std::vector<float> pinkNoise (int length, float amplitude = 0.1f, int seed = 2)
{
    juce::Random random (seed);
    std::vector<float> s ((size_t) length);
    // States of three one-pole filters, starting at rest.
    float b0 = 0, b1 = 0, b2 = 0;
    for (auto& x : s)
    {
        const float white = 2.0f * random.nextFloat() - 1.0f;
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        // Sums the three filtered copies and a little of the white input, then scales by 0.25
        // before applying amplitude.
        x = amplitude * (b0 + b1 + b2 + white * 0.1848f) * 0.25f;
    }
    return s;
}

inline double rms (const std::vector<float>& s, size_t from = 0, size_t to = 0)
{
    // A to of zero means the end of s, so a range ending at index zero cannot be asked for.
    to = to == 0 ? s.size() : to;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (double) s[i] * s[i];
    // The max with 1 keeps an empty range from dividing by zero; it reads 0.
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

// Clamping at 1e-30 makes silence read -600 dB instead of minus infinity.
inline double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1e-30)); }

/** Largest |a[i + delay] - b[i]| over the range where both exist, from `from` on. */
inline double maxNullError (const std::vector<float>& output, const std::vector<float>& input, int delay, size_t from = 0)
{
    double worst = 0;
    // Stops at whichever of the two signals runs out first.
    for (size_t i = from; i + (size_t) delay < output.size() && i < input.size(); ++i)
        worst = std::max (worst, (double) std::abs (output[i + (size_t) delay] - input[i]));
    return worst;
}

/** The lag (0..maxLag) at which b best matches a. */
inline int bestLag (const std::vector<float>& output, const std::vector<float>& input, int maxLag)
{
    int best = 0;
    // Starts below any sum, so lag 0 is always taken first; the strict comparison keeps the
    // smaller lag on a tie.
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0;
        // An unnormalised dot product over the overlap, which shrinks as the lag grows.
        for (size_t i = 0; i + (size_t) lag < output.size() && i < input.size(); ++i)
            sum += (double) output[i + (size_t) lag] * input[i];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

/** Amplitude of the component at `frequency` over s[from, from + length) (Hann-windowed DFT bin). */
inline double toneAmplitude (const std::vector<float>& s, double frequency, double sampleRate, size_t from, size_t length)
{
    double re = 0, im = 0, windowSum = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) length);
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate;
        re += w * s[from + i] * std::cos (phase);
        im += w * s[from + i] * std::sin (phase);
        windowSum += w;
    }
    // The Hann window sums to about length / 2, and a sine of amplitude A gives a magnitude of
    // about A x windowSum / 2, so this returns about A.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}
} // namespace Signals
