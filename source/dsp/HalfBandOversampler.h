#pragma once

#include <cstddef>
#include <vector>

/** One-channel 2x up- and down-sampler on the framework's equiripple half-band design.

    The coefficients are exactly those of juce::dsp::Oversampling's filterHalfBandFIREquiripple
    stage for the same transition widths and stop-band levels, so the response and the latency
    are the framework's. The framework shifts its whole state line on every sample and sums
    every output on its own; here a block's inputs follow the last window of the one before
    in one line, and the outputs are summed several at a time, one vector lane each, over
    pairs of mirrored taps. Only the order of the additions differs from the framework's, a
    float rounding.
*/
class HalfBandOversampler
{
public:
    /** Designs both filters and sizes every buffer; never call from the audio thread. */
    void prepare (int maximumBlockSize, float transitionWidthUp = 0.05f, float stopbandDbUp = -90.0f,
                  float transitionWidthDown = 0.06f, float stopbandDbDown = -75.0f);

    /** Clears every state, as after preparation. */
    void reset() noexcept;

    /** Up-samples numSamples (at most the prepared maximum) into the internal buffer and
        returns it: 2 x numSamples samples, valid until the next call. */
    float* up (const float* input, int numSamples) noexcept;

    /** Down-samples the first 2 x numSamples samples of the internal buffer into output. */
    void down (float* output, int numSamples) noexcept;

    /** Base-rate latency of the pair, as the framework reports it. */
    float getLatencyInSamples() const noexcept { return latency; }

    bool isPrepared() const noexcept { return ! oversampled.empty(); }

private:
    /** The even-phase inputs of one filter in a straight line: the last windowLength - 1 of
        earlier blocks, then the current block's. Every output of a block reads a window of
        this line, so a whole block of outputs is computed side by side (see filterBlock). */
    struct History
    {
        void prepare (int windowLength, int maximumBlockSize);
        void reset() noexcept;

        /** Where the current block's samples go: after the kept tail of earlier blocks. */
        float* block() noexcept { return line.data() + keep; }

        /** Keeps the tail of the line for the next block, which ends numSamples in. */
        void advance (int numSamples) noexcept;

        std::vector<float> line;
        int keep = 0; // windowLength - 1
    };

    /** One half-band filter: its non-zero side taps folded in pairs, and its centre tap. */
    struct HalfBand
    {
        void design (float transitionWidth, float stopbandDb);

        std::vector<float> foldedTaps; // taps 0, 2, 4 ... up to the centre
        float centreTap = 0.5f;
        int order = 0;
        int windowLength = 1;          // even-phase inputs the filter spans
        int centreAge = 0;             // age of the input that meets the centre tap
    };

    /** Output i of the block: the sum over j of (window[i + j] + window[i + L - 1 - j]) x taps[j],
        the symmetric half-band sum over the window of L inputs that ends with input i. */
    static void filterBlock (const HalfBand&, const float* line, float* output, int outputStride, int numSamples) noexcept;

    HalfBand upFilter, downFilter;
    History upHistory, downHistory;
    std::vector<float> oddDelay;       // odd-phase inputs of the down filter, waiting for the centre tap
    std::vector<float> oversampled;
    int oddPosition = 0;
    float latency = 0.0f;
};
