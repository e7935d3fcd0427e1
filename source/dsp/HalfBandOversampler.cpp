#include "dsp/HalfBandOversampler.h"

#include <algorithm>

#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr int lanes = 8; // accumulators of the folded sum: wide enough for two SSE or one AVX register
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

    foldedTaps.assign ((size_t) ((numPairs + lanes - 1) / lanes * lanes), 0.0f);
    for (int j = 0; j < numPairs; ++j)
        foldedTaps[(size_t) j] = taps[2 * j];
}

void HalfBandOversampler::MirroredHistory::prepare (int windowLength, int paddedLength)
{
    length = windowLength;
    // Room past the second copy for the zero-weighted padding of the last lanes.
    newestFirst.assign ((size_t) (2 * length + paddedLength), 0.0f);
    oldestFirst.assign ((size_t) (2 * length + paddedLength), 0.0f);
    newestPosition = oldestPosition = 0;
}

void HalfBandOversampler::MirroredHistory::reset() noexcept
{
    std::fill (newestFirst.begin(), newestFirst.end(), 0.0f);
    std::fill (oldestFirst.begin(), oldestFirst.end(), 0.0f);
    newestPosition = oldestPosition = 0;
}

float HalfBandOversampler::MirroredHistory::foldedDotProduct (const float* taps, int numTaps) const noexcept
{
    const float* newest = newestFirst.data() + newestPosition;
    const float* oldest = oldestFirst.data() + oldestPosition;

    // Separate accumulators, one per lane, so the additions need no reordering to vectorise.
    float sums[lanes] = {};
    for (int j = 0; j < numTaps; j += lanes)
        for (int k = 0; k < lanes; ++k)
            sums[k] += (newest[j + k] + oldest[j + k]) * taps[j + k];

    return ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
}

void HalfBandOversampler::prepare (int maximumBlockSize, float transitionWidthUp, float stopbandDbUp,
                                   float transitionWidthDown, float stopbandDbDown)
{
    upFilter.design (transitionWidthUp, stopbandDbUp);
    downFilter.design (transitionWidthDown, stopbandDbDown);

    upHistory.prepare (upFilter.windowLength, (int) upFilter.foldedTaps.size());
    downHistory.prepare (downFilter.windowLength, (int) downFilter.foldedTaps.size());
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
    const int numTaps = (int) upFilter.foldedTaps.size();
    const float* taps = upFilter.foldedTaps.data();
    float* output = oversampled.data();

    for (int i = 0; i < numSamples; ++i)
    {
        // The framework doubles the input so that the zero-stuffed stream keeps its level.
        upHistory.push (2.0f * input[i]);
        output[2 * i] = upHistory.foldedDotProduct (taps, numTaps);
        output[2 * i + 1] = upHistory.at (upFilter.centreAge) * upFilter.centreTap;
    }

    return output;
}

void HalfBandOversampler::down (float* output, int numSamples) noexcept
{
    const int numTaps = (int) downFilter.foldedTaps.size();
    const float* taps = downFilter.foldedTaps.data();
    const float* input = oversampled.data();
    const int oddDelayLength = (int) oddDelay.size();

    for (int i = 0; i < numSamples; ++i)
    {
        downHistory.push (input[2 * i]);
        const float sides = downHistory.foldedDotProduct (taps, numTaps);

        // The odd phase meets only the centre tap: a plain delay of the odd samples.
        const float centre = oddDelay[(size_t) oddPosition];
        oddDelay[(size_t) oddPosition] = input[2 * i + 1];
        oddPosition = oddPosition + 1 < oddDelayLength ? oddPosition + 1 : 0;

        output[i] = sides + centre * downFilter.centreTap;
    }
}
