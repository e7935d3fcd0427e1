#pragma once

#include "ValidationContext.h"

/** The controls moved the way hosts and users move them: automation with a new value
    every 32 samples, extreme and random values, bypass flipped every block, and
    changes arriving from another thread while audio runs. */
class AutomationCheck
{
public:
    explicit AutomationCheck (ValidationContext& c) : context (c) {}
    void run();

private:
    void automateEvery32Samples (double sampleRate, int channels);
    void fuzz (double sampleRate, int channels);
    void changeFromAnotherThread (double sampleRate, int channels);

    ValidationContext& context;
};
