/*
 * Fills a one-channel buffer with a Blackman-windowed sinc low-pass of even length, its window
 * split at the centre tap, then scales it to unity gain at DC.
 */
#include "dsp/FirDesign.h"

#include <cmath>

int designWindowedSincLowPass (float cutoffHz, double sampleRate, juce::AudioBuffer<float>& destination)
{
    const float cyclesPerSample = cutoffHz / std::max ((float) sampleRate, 1.0f);

    // About 4.8 / (cutoff / rate) taps, at least 6 and always even: 1 kHz at 48 kHz gives 230.
    int length = (int) (4.8f / cyclesPerSample);
    if (length < 6)
        length = 5;
    if (length % 2 != 0)
        ++length;

    // For even lengths this is length / 2: 230 taps give centre 115, with 114 to its right.
    const int centre = (int) ((float) (length + 1) * 0.5f);
    const int tapsRightOfCentre = length - centre - 1;
    const float omega = 6.2831855f * cyclesPerSample;

    if (destination.getNumChannels() != 1 || destination.getNumSamples() != length)
        destination.setSize (1, length);

    auto* taps = destination.getWritePointer (0);
    float sum = 0.0f;

    for (int n = 0; n < length; ++n)
    {
        if (n == centre)
        {
            // The limit of sin (omega x) / x at x = 0, where the window is 1.
            taps[n] = omega;
        }
        else
        {
            const float x = (float) (n - centre);
            // t rises from 0 towards 0.5 left of the centre, and from just past 0.5 to 1 at the
            // last tap.
            const float t = n < centre ? (float) n * 0.5f * (1.0f / (float) centre)
                                       : x * 0.5f * (1.0f / (float) tapsRightOfCentre) + 0.5f;
            const float window = 0.42f - 0.5f * std::cos (6.2831855f * t) + 0.08f * std::cos (12.566371f * t);
            taps[n] = window * std::sin (omega * x) / x;
        }

        sum += taps[n];
    }

    // A near-zero sum leaves the taps unscaled.
    if (sum * sum > 1e-6f)
        juce::FloatVectorOperations::multiply (taps, 1.0f / sum, length);

    return centre;
}
