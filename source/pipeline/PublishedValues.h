#pragma once

#include <atomic>

/** Scalars the audio thread publishes once per block for the editor and the tools.

    Single writer (the audio thread), any number of readers; relaxed atomics suffice
    because each value stands on its own.
*/
struct PublishedValues
{
    std::atomic<float> trackedFrequency { 100.0f };
    std::atomic<float> dynamicsGainDb { 0.0f };
    std::atomic<float> xfadeGain { 1.0f };
    std::atomic<float> inputLoudnessAligned { -200.0f };
    std::atomic<float> outputLoudness { -200.0f };
    std::atomic<float> matchGainDb { 0.0f };
    std::atomic<int> protectionFadeCount { 0 };
    std::atomic<int> curvesReady { 0 };
    std::atomic<int> binLayoutChanged { 0 };
    std::atomic<int> trackingKey { 0 }; // Key input on and a key routed: the analysed spectrum is the key's
    std::atomic<int> keyMissing { 0 };  // Key input on with no key routed
};
