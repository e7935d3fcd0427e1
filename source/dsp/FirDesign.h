#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Blackman-windowed sinc low-pass whose centre tap is its delay.

    The window is split at the centre tap (c taps to the left, c - 1 to the right), so the
    length is even, the peak sits exactly on tap c and the filter delays by exactly c samples.
    Single precision throughout, normalised to unity gain at DC.

    Sizes `destination` to one channel of the design's length and returns the centre tap.
*/
int designWindowedSincLowPass (float cutoffHz, double sampleRate, juce::AudioBuffer<float>& destination);
