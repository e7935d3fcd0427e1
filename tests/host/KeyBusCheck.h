#pragma once

#include "ValidationContext.h"

/** The optional key (side-chain) bus as a host uses it: switched on in mono and in stereo
    beside each main layout, fed at every block length, its audio driving the plug-in when
    "Key input" is on; a key identical to the main input gives the output Key input off
    gives; a state saved with the key on restores it; the bus switched off again plays as
    before. */
class KeyBusCheck
{
public:
    explicit KeyBusCheck (ValidationContext& c) : context (c) {}
    void run();

private:
    struct Render
    {
        juce::AudioBuffer<float> output;
        juce::MemoryBlock state;
        bool ok = false;
    };

    /** Plays `seconds` of the test signal (the key: its mid, or a 45 Hz note) through a fresh instance. */
    Render render (int channels, int keyChannels, bool keyOn, bool keyIsTheMain, double seconds);

    ValidationContext& context;
};
