#pragma once

#include <atomic>

#include "dsp/Decibels.h"
#include "pipeline/BlockControls.h"
#include "processor/ParameterTable.h"

/** The values the signal path derives from the host parameters.

    Written by the parameter listener on whichever thread changes a parameter and read by the
    audio thread once per block (controls()); relaxed atomics give the plain-store behaviour
    without a data race.
*/
struct ParameterState
{
    std::atomic<float> depthAttenuationDb { 0.0f }; // the dips' gain in dB: minus "Depth", 0 down to -18
    std::atomic<float> depthParameterGain { 1.0f }; // the linear gain of that alone, before tracking and dynamics
    std::atomic<float> peakQ { 0.71f };
    std::atomic<float> enrichmentAmount { 0.42f };  // wet share of the saturator, 0..1
    std::atomic<int> bypassFlag { 0 };
    std::atomic<int> deltaFlag { 0 };               // 1: the output is what the plug-in changes
    std::atomic<int> lowLatencyFlag { 0 };          // 1: the zero-latency path
    std::atomic<int> keyInputFlag { 0 };            // 1: the key bus drives the tracker and the detector
    std::atomic<int> parameterResyncPending { 0 };

    /** Applies one parameter's value, in the parameter's own units. */
    void apply (ParameterTable::Index index, float value) noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;

        switch (index)
        {
            case ParameterTable::depth:
                depthAttenuationDb.store (-value, relaxed);
                depthParameterGain.store (Decibels::toGain (-value), relaxed);
                break;
            case ParameterTable::peakQ:      peakQ.store (value, relaxed); break;
            case ParameterTable::enrichment: enrichmentAmount.store (value * 0.01f, relaxed); break;
            case ParameterTable::bypass:     bypassFlag.store (value >= 0.5f ? 1 : 0, relaxed); break;
            case ParameterTable::delta:      deltaFlag.store (value >= 0.5f ? 1 : 0, relaxed); break;
            case ParameterTable::lowLatency: lowLatencyFlag.store (value >= 0.5f ? 1 : 0, relaxed); break;
            case ParameterTable::keyInput:   keyInputFlag.store (value >= 0.5f ? 1 : 0, relaxed); break;
            case ParameterTable::count:      break;
        }
    }

    /** One consistent reading for a block. */
    BlockControls controls() const noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        return { depthAttenuationDb.load (relaxed), peakQ.load (relaxed), enrichmentAmount.load (relaxed),
                 bypassFlag.load (relaxed) != 0, deltaFlag.load (relaxed) != 0, lowLatencyFlag.load (relaxed) != 0,
                 keyInputFlag.load (relaxed) != 0 };
    }
};
