#pragma once

#include <atomic>
#include <juce_core/juce_core.h>

#include "processor/ParameterIds.h"

/** The values the signal path derives from the four parameters.

    Written by the parameter listener on whichever thread changes a parameter and read by
    the audio thread where it uses them; relaxed atomics give the plain-store behaviour
    without a data race.
*/
struct ParameterState
{
    std::atomic<float> depthAttenuationDb { 0.0f };   // minus the "Depth" value, dB
    std::atomic<float> depthAttenuationGain { 1.0f }; // linear dip gain of "Depth" alone
    std::atomic<float> peakQ { 0.71f };
    std::atomic<float> enrichmentAmount { 0.42f };    // wet share of the saturator, 0..1
    std::atomic<int> bypassFlag { 0 };
    std::atomic<int> parameterResyncPending { 0 };

    /** Applies one parameter value; an unknown ID changes nothing. */
    void apply (const juce::String& parameterID, float value) noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;

        if (parameterID == ParameterIds::depth)
        {
            depthAttenuationDb.store (-value, relaxed);
            depthAttenuationGain.store (std::exp (value * -0.115129255f), relaxed);
        }
        else if (parameterID == ParameterIds::peakQ)
        {
            peakQ.store (value, relaxed);
        }
        else if (parameterID == ParameterIds::bypass)
        {
            bypassFlag.store ((int) value, relaxed);
        }
        else if (parameterID == ParameterIds::enrichment)
        {
            enrichmentAmount.store (value * 0.01f, relaxed);
        }
    }
};
