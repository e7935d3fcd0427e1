#pragma once

#include <cstddef>
#include <vector>

/** One-channel 2x up- and down-sampler on the framework's equiripple half-band design.

    The coefficients are exactly those of juce::dsp::Oversampling's filterHalfBandFIREquiripple
    stage for the same transition widths and stop-band levels, so the response and the latency
    are the framework's. The framework shifts its whole state line on every sample; here the
    recent inputs sit twice in a ring, newest first and oldest first, so that every output is
    one contiguous pass over pairs of mirrored taps, which the compiler turns into vector code.
    Only the order of the final additions differs from the framework's, a float rounding.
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
    /** The last `length` even-phase inputs of one filter, held twice: a mirrored ring in
        each order, so both windows are always contiguous. */
    struct MirroredHistory
    {
        void prepare (int windowLength, int paddedLength);
        void reset() noexcept;

        void push (float x) noexcept
        {
            newestPosition = newestPosition == 0 ? length - 1 : newestPosition - 1;
            newestFirst[(size_t) newestPosition] = newestFirst[(size_t) (newestPosition + length)] = x;

            oldestFirst[(size_t) oldestPosition] = oldestFirst[(size_t) (oldestPosition + length)] = x;
            oldestPosition = oldestPosition + 1 < length ? oldestPosition + 1 : 0;
        }

        /** Sum over j of (newest[j] + oldest[j]) x taps[j]: the symmetric half-band sum. */
        float foldedDotProduct (const float* taps, int numTaps) const noexcept;

        /** The input `age` pushes ago (0 = the newest). */
        float at (int age) const noexcept { return newestFirst[(size_t) (newestPosition + age)]; }

        std::vector<float> newestFirst, oldestFirst;
        int length = 1, newestPosition = 0, oldestPosition = 0;
    };

    /** One half-band filter: its non-zero side taps folded in pairs, and its centre tap. */
    struct HalfBand
    {
        void design (float transitionWidth, float stopbandDb);

        std::vector<float> foldedTaps; // taps 0, 2, 4 ... up to the centre, padded with zeros
        float centreTap = 0.5f;
        int order = 0;
        int windowLength = 1;          // even-phase inputs the filter spans
        int centreAge = 0;             // age of the input that meets the centre tap
    };

    HalfBand upFilter, downFilter;
    MirroredHistory upHistory, downHistory;
    std::vector<float> oddDelay;       // odd-phase inputs of the down filter, waiting for the centre tap
    std::vector<float> oversampled;
    int oddPosition = 0;
    float latency = 0.0f;
};
