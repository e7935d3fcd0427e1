#pragma once

#include <juce_dsp/juce_dsp.h>

/** Control-rate detector that deepens the dips while the low band stands out.

    It measures how far the low band's peak envelope stands above a floor that jumps up to
    18 dB below the envelope and falls slowly (2 dB/s), and turns that distance into gain
    through three cascaded soft-knee curves. Gain above the 13.5 dB ceiling is bled into the
    floor, so a sustained note settles a little above the ceiling instead of pinning it.
    One tick per 10 base-rate samples, on one undecimated sample.
*/
class DynamicsDetector
{
public:
    /** Sets the tick rate and filters; keeps the gain, the envelope and (rescaled) the floor. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Back to where the last preparation left it: no gain, no envelope, the floor at rest. */
    void reset() noexcept;

    void tick (float y0) noexcept;

    /** How fast the gain rises and falls; the key's presence moves the dips at the same pace. */
    static constexpr float attackMs = 9.0f;
    static constexpr float releaseMs = 15.0f;

    float getDynamicsGainDb() const noexcept    { return dynamicsGainDb; }
    float getDynamicsTargetDb() const noexcept  { return dynamicsTargetDb; }
    float getEnvelopeDb() const noexcept        { return envelopeDb; }
    float getFloorDb() const noexcept           { return floorDb; }
    float getFloorSmoothedDb() const noexcept   { return floorSmoothedDb; }
    float getDetectorLowpassHz() const noexcept { return detectorLowpassHz; }
    double getControlRate() const noexcept      { return controlRate; }

    /** The soft-knee gain curve used by all three stages. */
    float gainReduction (float x) const noexcept
    {
        if (x < -halfKneeDb)
            return 0.0f;
        if (x <= halfKneeDb)
            return slope() * (x + halfKneeDb) * (x + halfKneeDb) / (2.0f * kneeWidthDb);
        return slope() * x;
    }

private:
    float slope() const noexcept { return 1.0f - 1.0f / ratio; }

    juce::dsp::IIR::Filter<float> detectorHighpass, detectorLowpass;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> envelopeDelay { 44100 };

    double controlRate = 4410.0;
    float detectorHighpassHz = 125.0f;
    float detectorLowpassHz = 5500.0f;

    float preparedFloorDb = -75.0f;
    float floorDb = -75.0f;
    float floorSmoothedDb = -75.0f;
    float dynamicsGainDb = 0.0f;
    float envelopeDb = -200.0f;
    float dynamicsTargetDb = 0.0f;
    float floorOffsetDb = 7.5f;
    float fastDecayAboveDb = 10.0f;
    float floorMinimumDb = -75.0f;
    float envelopeDecayDb = 0.01f;
    float floorDecayDb = 0.0f;
    float ratio = 4.0f;
    float kneeWidthDb = 4.0f;
    float halfKneeDb = 2.0f;
    float envelopeDelaySamples = 0.0f;
    float attackCoeff = 1.0f;
    float releaseCoeff = 1.0f;
    float floorSmoothingCoeff = 0.1f;
    float stage2OffsetDb = 7.2f;
    float stage3OffsetDb = 12.6f;
    float excessScale = 0.5f;
};
