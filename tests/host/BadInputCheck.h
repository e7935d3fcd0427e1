#pragma once

#include "ValidationContext.h"

/** Hostile audio: NaN, infinities, denormals, huge values, full-scale squares, DC,
    long silence, and blocks of odd lengths. Each burst is followed by clean audio,
    which must sound as it does through a fresh instance within five seconds. */
class BadInputCheck
{
public:
    explicit BadInputCheck (ValidationContext& c) : context (c) {}
    void run();

private:
    struct Burst
    {
        juce::String name;
        double seconds;
        std::function<float (juce::int64 position, int channel, juce::Random&)> sample;
    };

    static std::vector<Burst> bursts (double sampleRate);
    void tryBurst (const Burst&, double sampleRate, int channels, double freshLevelDb);
    void tryOddBlockLengths (double sampleRate, int channels, double freshLevelDb);

    ValidationContext& context;
};
