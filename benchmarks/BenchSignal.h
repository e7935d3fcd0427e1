#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

/** Programme-like material for timing: a gliding bass tone under noise, so every stage
    does its real work (the tracker finds a peak, the bells move, the dynamics react). */
juce::AudioBuffer<float> makeBenchSignal (int numChannels, double sampleRate, double seconds);

/** Counts the audio one iteration stands for, so each benchmark reports "xRealTime":
    seconds of audio handled per second of one core. */
void reportRealTime (benchmark::State& state, double audioSecondsPerIteration);

/** The names of the figures the summary reads back. */
namespace BenchNames
{
inline constexpr const char* realTimeCounter = "xRealTime";
}
