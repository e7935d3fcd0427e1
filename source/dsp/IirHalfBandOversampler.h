#pragma once

#include <array>
#include <cstddef>
#include <vector>

/** One-channel 2x up- and down-sampler with no latency to compensate: polyphase IIR half-bands.

    Each half-band is the sum of two branches of first-order allpass sections running at the
    base rate, H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, designed as an elliptic half-band from its
    transition width and number of sections. Its phase is not linear, but below 1 kHz it is
    a group delay of about two base-rate samples for the pair, so the low band it carries
    meets the undelayed high band again with a phase error of a few hundredths of a dB.
*/
class IirHalfBandOversampler
{
public:
    static constexpr int maxSections = 16;

    /** Designs both half-bands and sizes the buffer; never call from the audio thread. */
    void prepare (int maximumBlockSize, int numSections = 8, double transitionWidth = 0.05);

    /** Clears every state, as after preparation. */
    void reset() noexcept;

    /** Up-samples numSamples (at most the prepared maximum) into the internal buffer and
        returns it: 2 x numSamples samples, valid until the next call. */
    float* up (const float* input, int numSamples) noexcept;

    /** Down-samples the first 2 x numSamples samples of the internal buffer into output. */
    void down (float* output, int numSamples) noexcept;

    /** The allpass coefficients of an elliptic half-band, in increasing order: even indices
        belong to the branch A0, odd ones to A1. `transitionWidth` is the width of the band
        between pass- and stop-band edges as a fraction of the oversampled rate. */
    static std::vector<double> design (int numSections, double transitionWidth);

    bool isPrepared() const noexcept { return ! oversampled.empty(); }

private:
    /** A cascade of first-order allpass sections (a + z^-1) / (1 + a z^-1). */
    struct AllpassChain
    {
        std::array<float, maxSections> coefficient {}, previousInput {}, previousOutput {};
        int count = 0;

        float process (float x) noexcept
        {
            for (int s = 0; s < count; ++s)
            {
                const float y = coefficient[(std::size_t) s] * (x - previousOutput[(std::size_t) s]) + previousInput[(std::size_t) s];
                previousInput[(std::size_t) s] = x;
                previousOutput[(std::size_t) s] = y;
                x = y;
            }
            return x;
        }

        void reset() noexcept
        {
            previousInput.fill (0.0f);
            previousOutput.fill (0.0f);
        }
    };

    static void assign (const std::vector<double>& coefficients, AllpassChain& even, AllpassChain& odd);

    AllpassChain upEven, upOdd, downEven, downOdd;
    std::vector<float> oversampled;
};
