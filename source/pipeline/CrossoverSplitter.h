#pragma once

#include <array>

#include <juce_dsp/juce_dsp.h>

/** The 340 Hz split of the low-latency mode: an 8th-order Linkwitz-Riley crossover.

    Each band is a 4th-order Butterworth filter run twice, so the bands are minimum phase,
    meet at -6 dB in phase and add back to an allpass: a flat magnitude with no delay. The
    8th order (48 dB per octave) keeps the high band's share of a 200 Hz note's upper dip
    near -30 dB, where a 4th-order split would pass enough of it around the dip to fill it
    in. The high band is kept and added back, untouched and undelayed, to the processed low
    band. The sections run in double precision, where the low corner at 192 kHz keeps its shape.
*/
class CrossoverSplitter
{
public:
    static constexpr double crossoverHz = 340.0;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    /** Splits `mid` in place into the low band, keeping the high band for later. */
    void split (float* mid, int numSamples) noexcept;

    /** Adds the kept high band back to the processed low band. */
    void recombine (float* low, int numSamples) noexcept;

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    std::array<Section, 4> lowSections, highSections;
    juce::AudioBuffer<float> highBandBuffer;
};
