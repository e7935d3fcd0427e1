#include "dsp/FirConvolver.h"

#include <algorithm>

namespace
{
int orderOf (int powerOfTwo) noexcept
{
    int order = 0;
    while ((1 << order) < powerOfTwo)
        ++order;
    return order;
}

float dotProduct (const float* a, const float* b, int n) noexcept
{
    // Eight independent sums, so the compiler can keep them in vector registers.
    float sums[8] = {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            sums[k] += a[i + k] * b[i + k];

    for (; i < n; ++i)
        sums[0] += a[i] * b[i];

    return ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
}

/** sum += h * x, spectra split into real parts at [0, bins) and imaginary parts at [half, half + bins). */
void multiplyAccumulate (float* __restrict sum, const float* __restrict h, const float* __restrict x, int bins, int half) noexcept
{
    float* __restrict sumIm = sum + half;
    const float* __restrict hIm = h + half;
    const float* __restrict xIm = x + half;

    for (int b = 0; b < bins; ++b)
    {
        sum[b]   += h[b] * x[b] - hIm[b] * xIm[b];
        sumIm[b] += h[b] * xIm[b] + hIm[b] * x[b];
    }
}
} // namespace

int FirConvolver::choosePartitionSize (int length, int maximumBlockSize) noexcept
{
    // Measured on the split and post filters (330 to 2710 taps) at blocks of 1 to 4096: a
    // partition as long as the block is best up to 512 samples, where longer partitions stop
    // paying; below 64 samples (128 for responses past 1024 taps) the many small partitions
    // cost more in spectrum products than the short pieces save.
    int size = length < 1024 ? 64 : 128;
    while (size < maximumBlockSize && size < 512)
        size *= 2;
    return size;
}

void FirConvolver::prepare (const float* response, int length, int maximumBlockSize, int requestedPartitionSize)
{
    responseLength = std::max (1, length);
    partitionSize = requestedPartitionSize > 0 ? requestedPartitionSize : choosePartitionSize (responseLength, maximumBlockSize);
    numPartitions = (responseLength + partitionSize - 1) / partitionSize;
    numBins = partitionSize + 1;
    const int half = (numBins + 3) & ~3;
    slotStride = 2 * half;

    // Direct taps cost P multiplications per output, a transform pair about as much as
    // 4 log2 (2P) outputs' worth of them (measured from 64 to 1024 taps per partition).
    directLimit = 4 * orderOf (2 * partitionSize);

    if (fft == nullptr || fft->getSize() != 2 * partitionSize)
        fft = std::make_unique<RealFft> (orderOf (2 * partitionSize), RealFft::Directions::forwardAndInverse);

    responseSpectra.assign ((size_t) (numPartitions * slotStride), 0.0f);
    inputSpectra.assign ((size_t) (numPartitions * slotStride), 0.0f);
    olderSum.assign ((size_t) slotStride, 0.0f);
    olderOutput.assign ((size_t) partitionSize, 0.0f);
    window.assign ((size_t) (2 * partitionSize), 0.0f);
    headReversed.assign ((size_t) partitionSize, 0.0f);

    // The inverse transform's gain is folded into the response, so no output needs scaling.
    const float scale = 1.0f / fft->getRoundTripGain();

    for (int k = 0; k < numPartitions; ++k)
    {
        float* time = fft->getInput();
        std::fill (time, time + 2 * partitionSize, 0.0f);
        const int first = k * partitionSize;
        const int count = std::min (partitionSize, responseLength - first);
        if (response != nullptr && length > 0)
            std::copy (response + first, response + first + count, time);

        fft->perform();
        const float* spectrum = fft->getOutput();
        float* destination = slot (responseSpectra, k);
        for (int b = 0; b < numBins; ++b)
        {
            destination[b] = spectrum[2 * b] * scale;
            destination[half + b] = spectrum[2 * b + 1] * scale;
        }
    }

    for (int j = 0; j < partitionSize && response != nullptr && j < length; ++j)
        headReversed[(size_t) (partitionSize - 1 - j)] = response[j];

    reset();
}

void FirConvolver::reset() noexcept
{
    std::fill (inputSpectra.begin(), inputSpectra.end(), 0.0f);
    std::fill (olderSum.begin(), olderSum.end(), 0.0f);
    std::fill (olderOutput.begin(), olderOutput.end(), 0.0f);
    std::fill (window.begin(), window.end(), 0.0f);
    fill = 0;
    newest = 0;
    olderOutputReady = true;
}

void FirConvolver::process (float* samples, int numSamples) noexcept
{
    if (fft == nullptr)
        return;

    while (numSamples > 0)
    {
        const int piece = std::min (numSamples, partitionSize - fill);
        processPiece (samples, piece);
        samples += piece;
        numSamples -= piece;
    }
}

void FirConvolver::processPiece (float* samples, int numSamples) noexcept
{
    std::copy (samples, samples + numSamples, window.data() + partitionSize + fill);
    const bool completes = fill + numSamples == partitionSize;

    if (numSamples > directLimit)
    {
        headThroughTransforms (samples, numSamples, completes);
    }
    else
    {
        headDirect (samples, numSamples);

        if (completes)
        {
            std::copy (window.begin(), window.end(), fft->getInput());
            fft->perform();
            storeNewestSpectrum();
        }
    }

    fill += numSamples;

    if (completes)
    {
        sumOlderPartitions();
        startNextPartition();
    }
}

void FirConvolver::headThroughTransforms (float* samples, int numSamples, bool completes) noexcept
{
    // The window's not-yet-received samples are zero, so its spectrum times the first
    // partition's gives the newest inputs' share exactly, for every output received so far.
    std::copy (window.begin(), window.end(), fft->getInput());
    fft->perform();

    if (completes)
        storeNewestSpectrum();

    const int half = slotStride / 2;
    const float* h = slot (responseSpectra, 0);
    float* spectrum = fft->getSpectrum();

    for (int b = 0; b < numBins; ++b)
    {
        const float re = spectrum[2 * b], im = spectrum[2 * b + 1];
        spectrum[2 * b]     = olderSum[(size_t) b] + h[b] * re - h[half + b] * im;
        spectrum[2 * b + 1] = olderSum[(size_t) (half + b)] + h[b] * im + h[half + b] * re;
    }

    fft->performInverse();
    const float* time = fft->getInput() + partitionSize + fill;
    std::copy (time, time + numSamples, samples);
}

void FirConvolver::headDirect (float* samples, int numSamples) noexcept
{
    if (! olderOutputReady)
    {
        const int half = slotStride / 2;
        float* spectrum = fft->getSpectrum();
        for (int b = 0; b < numBins; ++b)
        {
            spectrum[2 * b] = olderSum[(size_t) b];
            spectrum[2 * b + 1] = olderSum[(size_t) (half + b)];
        }

        fft->performInverse();
        std::copy (fft->getInput() + partitionSize, fft->getInput() + 2 * partitionSize, olderOutput.begin());
        olderOutputReady = true;
    }

    // Output n = older partitions' share + taps 0 .. P - 1 against inputs n .. n - P + 1.
    const float* history = window.data() + fill + 1;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = olderOutput[(size_t) (fill + i)] + dotProduct (headReversed.data(), history + i, partitionSize);
}

void FirConvolver::storeNewestSpectrum() noexcept
{
    newest = newest + 1 < numPartitions ? newest + 1 : 0;

    const int half = slotStride / 2;
    const float* spectrum = fft->getOutput();
    float* destination = slot (inputSpectra, newest);
    for (int b = 0; b < numBins; ++b)
    {
        destination[b] = spectrum[2 * b];
        destination[half + b] = spectrum[2 * b + 1];
    }
}

void FirConvolver::sumOlderPartitions() noexcept
{
    // For the partition about to start, partition k of the response meets the input
    // spectrum k - 1 partitions older than the newest.
    std::fill (olderSum.begin(), olderSum.end(), 0.0f);

    for (int k = 1, index = newest; k < numPartitions; ++k, index = index > 0 ? index - 1 : numPartitions - 1)
        multiplyAccumulate (olderSum.data(), slot (responseSpectra, k), slot (inputSpectra, index), numBins, slotStride / 2);

    olderOutputReady = numPartitions == 1;
    if (olderOutputReady)
        std::fill (olderOutput.begin(), olderOutput.end(), 0.0f);
}

void FirConvolver::startNextPartition() noexcept
{
    std::copy (window.begin() + partitionSize, window.end(), window.begin());
    std::fill (window.begin() + partitionSize, window.end(), 0.0f);
    fill = 0;
}
