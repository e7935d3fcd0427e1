#pragma once

#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/LoudnessMeter.h"

/** Gives back, slowly, the loudness the dips took away.

    Compares the input loudness, delayed to line up with the output, with the output
    loudness and moves a make-up gain of 0 to +3 dB towards equal loudness with a time
    constant of about 8 s, slew-limited near 0.1 dB per second of audio. During input
    silence the gain may fall back towards 0 dB but never rises.
*/
class LoudnessMatcher
{
public:
    /** Re-prepares the meters and zeroes the gains only when the configuration changed. */
    void prepare (const juce::dsp::ProcessSpec& spec, float latencySamples);

    /** Forgets all past audio: both meters, the delayed readings and the make-up gain. */
    void reset() noexcept;

    /** Lines the input loudness up with another latency (the other mode's); no allocation. */
    void setLatency (float latencySamples) noexcept;

    /** Measures the untouched input block and lines its loudness up with the output. */
    void measureInput (const juce::AudioBuffer<float>& block, int numSamples) noexcept;

    /** Applies the make-up gain ramp, measures the output and decides the next gain. */
    void applyMakeUp (juce::AudioBuffer<float>& block, int numSamples) noexcept;

    float getInputLoudnessAligned() const noexcept { return inputLoudnessAligned; }
    float getOutputLoudness() const noexcept       { return outputLoudness; }
    float getMatchGainDb() const noexcept          { return matchGainDb; }

private:
    void updateGain (int numSamples) noexcept;
    void keepInputReading (float loudness) noexcept;
    float inputReadingAt (double time) noexcept;

    LoudnessMeter inputLoudnessMeter, outputLoudnessMeter;

    // The input meter's readings with the time (in samples since the start) each was taken at,
    // oldest first in a ring: the output's reading now is compared with the input's reading
    // from `latency` samples ago, interpolated between the two readings either side, however
    // long the host's blocks are.
    struct Reading
    {
        double time;
        float loudness;
    };
    std::vector<Reading> inputReadings;
    size_t oldestReading = 0, numReadings = 0;
    double samplesSeen = 0.0;
    double latency = 0.0;

    // All channels share one gain: channel 0 decides, the others follow.
    float matchGainDb = 0.0f;
    float previousMatchGainDb = 0.0f;
    float inputLoudnessAligned = -200.0f;
    float outputLoudness = -200.0f;
    float loudnessCoeff = 0.0f;
    float loudnessSampleRate = 44100.0f;
    int loudnessNumChannels = 2;
    int loudnessBlockSize = 4096;
    int loudnessReady = 0;

    // Blocks shorter than the latency / this many samples share a reading slot.
    static constexpr size_t maxReadings = 1024;
    static constexpr float matchSlewDbPerSecond = 0.1f;
    static constexpr float matchGainMaxDb = 3.0f;
    static constexpr float matchGainMinDb = 0.0f;
};
