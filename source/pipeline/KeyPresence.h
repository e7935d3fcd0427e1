#pragma once

#include <algorithm>
#include <cmath>

#include "pipeline/DynamicsDetector.h"

/** How much of the dips a key lets through: all of them while the key's low band sounds,
    none while it is silent.

    A peak envelope of the key's low band (in dB, falling at a fixed rate between peaks)
    opens a gate above -60 dB and closes it below -66 dB; the hysteresis is wider than the
    envelope's droop between the peaks of the lowest note, so a steady key never chatters.
    The gain walks in a straight line to the gate's state over the dynamics detector's attack
    and release times, so the dips come and go without clicks. It ticks with the detector,
    on the same look-ahead sample.

    Not listening (no key to follow), the gain walks back to 1 and then stays exactly there:
    the depth it scales is the depth the user set, bit for bit.
*/
class KeyPresence
{
public:
    static constexpr float openDb = -60.0f;
    static constexpr float closeDb = -66.0f;
    static constexpr float envelopeFallDbPerSecond = 120.0f;

    /** `controlRate`: ticks per second. Keeps the gain, so re-preparing never jumps. */
    void prepare (double controlRate) noexcept
    {
        const auto ticks = [controlRate] (float milliseconds) { return std::max (1.0, (double) milliseconds * 0.001 * controlRate); };
        riseStep = (float) (1.0 / ticks (DynamicsDetector::attackMs));
        fallStep = (float) (1.0 / ticks (DynamicsDetector::releaseMs));
        envelopeFallDb = (float) (envelopeFallDbPerSecond / controlRate);
    }

    void reset() noexcept
    {
        envelopeDb = -200.0f;
        open = false;
        gain = 1.0f;
    }

    /** One control-rate step on one sample of the key's low band. */
    void tick (float keySample, bool listening) noexcept
    {
        float target = 1.0f;

        if (listening)
        {
            const float magnitude = std::abs (keySample);
            // NaN fails the comparison and reads as silence.
            const float level = magnitude > 1.0e-10f ? 20.0f * std::log10 (magnitude) : -200.0f;
            envelopeDb = level > envelopeDb ? level : std::max (envelopeDb - envelopeFallDb, -200.0f);
            open = open ? envelopeDb > closeDb : envelopeDb > openDb;
            target = open ? 1.0f : 0.0f;
        }
        else
        {
            envelopeDb = -200.0f;
            open = false;
        }

        gain = target > gain ? std::min (gain + riseStep, target) : std::max (gain - fallStep, target);
    }

    /** 0 to 1: the share of the set depth the dips get. */
    float getGain() const noexcept { return gain; }
    bool isOpen() const noexcept { return open; }
    float getEnvelopeDb() const noexcept { return envelopeDb; }

private:
    float riseStep = 1.0f, fallStep = 1.0f, envelopeFallDb = 0.03f;
    float envelopeDb = -200.0f;
    bool open = false;
    float gain = 1.0f;
};
