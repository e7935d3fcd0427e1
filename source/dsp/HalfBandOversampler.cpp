#include "dsp/HalfBandOversampler.h"

#include <algorithm>

#include <juce_dsp/juce_dsp.h>

namespace
{
// Each output is summed in eight partial sums, each over every eighth tap pair, then the eight
// are added pairwise: the order of additions this oversampler has always had, so its output
// stays the same to the bit whichever way the sums are laid out in vector registers.
constexpr int lanes = 8;

// Outputs computed side by side: two SSE registers or one AVX register of them.
constexpr int outputsPerGroup = 8;
}

void HalfBandOversampler::HalfBand::design (float transitionWidth, float stopbandDb)
{
    // The framework's design, taken whole: 4n + 3 taps, centre 0.5 at 2n + 1, and every other
    // tap zero. Only the even taps up to the centre are kept; the mirror image adds the rest.
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* taps = coefficients->getRawCoefficients();
    order = (int) coefficients->getFilterOrder();

    const int numTaps = order + 1;
    const int centre = numTaps / 2;
    const int numPairs = (centre + 1) / 2;

    windowLength = (numTaps + 1) / 2;
    centreTap = taps[centre];
    centreAge = centre / 2;

    foldedTaps.assign ((size_t) numPairs, 0.0f);
    for (int j = 0; j < numPairs; ++j)
        foldedTaps[(size_t) j] = taps[2 * j];
}

void HalfBandOversampler::History::prepare (int windowLength, int maximumBlockSize)
{
    keep = windowLength - 1;
    // The last group of a block may run past its end: room for a whole group's worth.
    line.assign ((size_t) (keep + maximumBlockSize + outputsPerGroup), 0.0f);
}

void HalfBandOversampler::History::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

void HalfBandOversampler::History::advance (int numSamples) noexcept
{
    std::copy (line.begin() + numSamples, line.begin() + numSamples + keep, line.begin());
}

void HalfBandOversampler::filterBlock (const HalfBand& filter, const float* line, float* output, int outputStride,
                                       int numSamples) noexcept
{
    const float* taps = filter.foldedTaps.data();
    const int numTaps = (int) filter.foldedTaps.size();
    const int last = filter.windowLength - 1;

    for (int start = 0; start < numSamples; start += outputsPerGroup)
    {
        float sums[lanes][outputsPerGroup];
        for (int lane = 0; lane < lanes; ++lane)
        {
            float sum[outputsPerGroup] = {};
            for (int j = lane; j < numTaps; j += lanes)
            {
                const float* newer = line + start + last - j;
                const float* older = line + start + j;
                for (int o = 0; o < outputsPerGroup; ++o)
                    sum[o] += (newer[o] + older[o]) * taps[j];
            }
            std::copy (sum, sum + outputsPerGroup, sums[lane]);
        }

        const int count = std::min (outputsPerGroup, numSamples - start);
        for (int o = 0; o < count; ++o)
            output[(start + o) * outputStride] = ((sums[0][o] + sums[4][o]) + (sums[1][o] + sums[5][o]))
                                               + ((sums[2][o] + sums[6][o]) + (sums[3][o] + sums[7][o]));
    }
}

void HalfBandOversampler::prepare (int maximumBlockSize, float transitionWidthUp, float stopbandDbUp,
                                   float transitionWidthDown, float stopbandDbDown)
{
    upFilter.design (transitionWidthUp, stopbandDbUp);
    downFilter.design (transitionWidthDown, stopbandDbDown);

    upHistory.prepare (upFilter.windowLength, std::max (1, maximumBlockSize));
    downHistory.prepare (downFilter.windowLength, std::max (1, maximumBlockSize));
    oddDelay.assign ((size_t) downFilter.centreAge + 1, 0.0f);
    oddPosition = 0;

    oversampled.assign ((size_t) std::max (1, maximumBlockSize) * 2, 0.0f);

    // As the framework computes it: half the two orders, in oversampled samples, halved again.
    latency = (float) (upFilter.order + downFilter.order) * 0.5f / 2.0f;
}

void HalfBandOversampler::reset() noexcept
{
    upHistory.reset();
    downHistory.reset();
    std::fill (oddDelay.begin(), oddDelay.end(), 0.0f);
    oddPosition = 0;
    std::fill (oversampled.begin(), oversampled.end(), 0.0f);
}

float* HalfBandOversampler::up (const float* input, int numSamples) noexcept
{
    // The framework doubles the input so that the zero-stuffed stream keeps its level.
    float* line = upHistory.block();
    for (int i = 0; i < numSamples; ++i)
        line[i] = 2.0f * input[i];

    float* output = oversampled.data();
    filterBlock (upFilter, upHistory.line.data(), output, 2, numSamples);

    // The odd phase meets only the centre tap.
    for (int i = 0; i < numSamples; ++i)
        output[2 * i + 1] = line[i - upFilter.centreAge] * upFilter.centreTap;

    upHistory.advance (numSamples);
    return output;
}

void HalfBandOversampler::down (float* output, int numSamples) noexcept
{
    const float* input = oversampled.data();
    float* line = downHistory.block();
    for (int i = 0; i < numSamples; ++i)
        line[i] = input[2 * i];

    filterBlock (downFilter, downHistory.line.data(), output, 1, numSamples);

    // The odd phase meets only the centre tap: a plain delay of the odd samples.
    const int oddDelayLength = (int) oddDelay.size();
    for (int i = 0; i < numSamples; ++i)
    {
        const float centre = oddDelay[(size_t) oddPosition];
        oddDelay[(size_t) oddPosition] = input[2 * i + 1];
        oddPosition = oddPosition + 1 < oddDelayLength ? oddPosition + 1 : 0;
        output[i] += centre * downFilter.centreTap;
    }

    downHistory.advance (numSamples);
}
