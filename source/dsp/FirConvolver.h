#pragma once

#include <memory>
#include <vector>

#include "dsp/RealFft.h"

/** Zero-latency FIR convolution, uniformly partitioned in the frequency domain.

    The response is cut into partitions of P taps, each kept as the spectrum of a 2P-point
    transform, and the input's spectra, one per completed partition of P samples, wait in a
    frequency-domain delay line (overlap-save). When an input partition completes, the
    contribution of every older partition to the next P outputs is summed at once; while
    the next partition fills, each output needs only that sum plus the response's first P
    taps applied to the newest inputs. Short pieces of a partition get those taps directly,
    longer ones through one more transform pair, and a whole partition in one go costs a
    single forward and inverse transform: the output of sample n never waits for a later
    input, so nothing is added to the filter's own delay.

    Everything is allocated and planned in prepare(); process() only reads and writes what
    prepare() made, for any block length.
*/
class FirConvolver
{
public:
    /** Takes a copy of the response and sizes everything for blocks of up to maximumBlockSize.
        A partition size of 0 lets the convolver choose; otherwise it must be a power of two
        of at least 4. Never call from the audio thread. */
    void prepare (const float* response, int responseLength, int maximumBlockSize, int partitionSize = 0);

    /** Forgets all past input. */
    void reset() noexcept;

    /** Convolves numSamples samples in place; any length, even above the prepared maximum. */
    void process (float* samples, int numSamples) noexcept;

    int getResponseLength() const noexcept  { return responseLength; }
    int getPartitionSize() const noexcept   { return partitionSize; }

    /** The partition size prepare() picks for a response length and a maximum block size. */
    static int choosePartitionSize (int responseLength, int maximumBlockSize) noexcept;

private:
    void processPiece (float* samples, int numSamples) noexcept;
    void headThroughTransforms (float* samples, int numSamples, bool completes) noexcept;
    void headDirect (float* samples, int numSamples) noexcept;
    void storeNewestSpectrum() noexcept;
    void sumOlderPartitions() noexcept;
    void startNextPartition() noexcept;

    float* slot (std::vector<float>& spectra, int index) noexcept { return spectra.data() + (size_t) index * (size_t) slotStride; }

    std::unique_ptr<RealFft> fft;
    int responseLength = 0;
    int partitionSize = 0;      // P
    int numPartitions = 0;      // K
    int numBins = 0;            // P + 1
    int slotStride = 0;         // floats per spectrum: real parts, then imaginary parts
    int directLimit = 0;        // pieces up to this length get the first partition directly

    std::vector<float> responseSpectra;     // K spectra, split real / imaginary, scaled for the round trip
    std::vector<float> inputSpectra;        // the last K input spectra, a ring
    std::vector<float> olderSum;            // spectrum of the older partitions' share in the current outputs
    std::vector<float> olderOutput;         // the same share in the time domain, made when first needed
    std::vector<float> window;              // the previous and the current input partition, 2P samples
    std::vector<float> headReversed;        // the first P taps, last first

    int fill = 0;               // samples of the current partition received so far
    int newest = 0;             // ring slot of the newest input spectrum
    bool olderOutputReady = false;
};
