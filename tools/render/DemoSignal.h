#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The built-in demo: a short stereo groove made at run time, so a new user can hear
    the plug-in without finding a file first.

    Two bars of four chords at 120 BPM, repeated: a plucked bass line, a sustained low
    note that rings far above everything else and glides from chord to chord (what the
    plug-in tracks and cuts), a kick on every beat, a wide chord pad and off-beat hats.
    The same every time: the noise comes from a fixed seed.
*/
class DemoSignal
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr double lengthSeconds = 20.0;
    static constexpr int numChannels = 2;

    /** Peaks at −6 dBFS, leaving room for the make-up gain. */
    static juce::AudioBuffer<float> generate();
};
