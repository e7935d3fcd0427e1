#include "pipeline/DynamicsDetector.h"

void DynamicsDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sampleRate = spec.sampleRate;
    jassert (sampleRate > 0.0);
    controlRate = sampleRate * 0.1;
    fastDecayAboveDb = 10.0f;
    floorMinimumDb = -75.0f;
    floorDecayDb = (float) (20.0 / sampleRate);

    // The floor restarts relative to the offset it was computed with before.
    floorDb = floorSmoothedDb = preparedFloorDb = -75.0f - (18.0f - floorOffsetDb);

    envelopeDelay.reset();
    envelopeDelay.prepare ({ controlRate, 2, 1 });

    // One undecimated sample per tick reaches the detector, so its low-pass must sit below
    // half the tick rate to exist at all; 0.45 of the tick rate keeps it stable and close to
    // the requested 5.5 kHz wherever the rate allows.
    detectorLowpassHz = std::min (5500.0f, (float) (0.45 * controlRate));
    detectorHighpassHz = 125.0f;

    // Coefficients first: a filter sizes its state for them on its first reset, which must
    // happen here and not on the audio thread.
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    detectorLowpass.coefficients = Coefficients::makeLowPass (controlRate, detectorLowpassHz);
    detectorLowpass.reset();
    detectorHighpass.coefficients = Coefficients::makeHighPass (controlRate, detectorHighpassHz);
    detectorHighpass.reset();

    kneeWidthDb = 4.0f;
    halfKneeDb = 2.0f;
    stage2OffsetDb = 7.2f;
    stage3OffsetDb = 12.6f;
    floorOffsetDb = 18.0f;
    ratio = 4.0f;

    constexpr float envelopeDelayFraction = 0.05f;
    const float envelopeDelayMs = attackMs * envelopeDelayFraction;
    envelopeDelaySamples = (float) ((envelopeDelayFraction * 0.009000001f) * controlRate);
    envelopeDelay.setDelay (envelopeDelaySamples); // fixed for the rate: its interpolator's design with it

    const double attackTimeMs = (double) (attackMs - envelopeDelayMs);
    attackCoeff = attackTimeMs < 0.0001 ? 1.0f
                                        : (float) juce::jlimit (0.0, 1.0, 1.0 - std::exp (-1.0 / (attackTimeMs * 0.001 * controlRate)));
    // The release rate is one over the release time, taken in single precision (66.666664 per second).
    constexpr double releaseRate = 1000.0f / releaseMs;
    releaseCoeff = (float) juce::jlimit (0.0, 1.0, 1.0 - std::exp (-releaseRate / controlRate));
}

void DynamicsDetector::reset() noexcept
{
    detectorLowpass.reset();
    detectorHighpass.reset();
    envelopeDelay.reset();
    floorDb = floorSmoothedDb = preparedFloorDb;
    envelopeDb = -200.0f;
    dynamicsGainDb = 0.0f;
    dynamicsTargetDb = 0.0f;
}

void DynamicsDetector::tick (float y0) noexcept
{
    const float v = detectorHighpass.processSample (detectorLowpass.processSample (y0));

    // The excess is counted in units of a 50 ms window at 44.1 kHz; the window's length is
    // taken in single precision (2205.0000328570604 samples), so every rate scales alike.
    constexpr double excessWindowSamples = 44100.0 * (double) 0.05f;
    excessScale = (float) (excessWindowSamples / controlRate);

    // A non-finite sample is no reading, and must not stay in the filters' states either.
    if (! std::isfinite (v))
    {
        detectorLowpass.reset();
        detectorHighpass.reset();
    }

    const float detectorMagnitude = std::isfinite (v) ? std::max (std::abs (v), 1e-21f) : 1e-21f;

    const float level = 20.0f * std::log10 (detectorMagnitude);
    const float dynamicsCeilingDb = std::max (0.0f, slope() * floorOffsetDb);

    envelopeDb = level > envelopeDb ? level : std::max (envelopeDb - envelopeDecayDb, -200.0f);

    const float candidate = envelopeDb - floorOffsetDb;
    if (candidate > floorDb)
        floorDb = candidate;
    else
        floorDb = std::max (floorDb - (floorDb > fastDecayAboveDb ? 5.0f * floorDecayDb : floorDecayDb), floorMinimumDb);

    floorSmoothedDb += (floorDb - floorSmoothedDb) * floorSmoothingCoeff;

    envelopeDelay.pushSample (0, envelopeDb);
    const float delayedEnvelopeDb = envelopeDelay.popSample (0);

    const float x0 = delayedEnvelopeDb - floorSmoothedDb;
    const float g1 = gainReduction (x0);
    const float x1 = x0 - 0.3f * g1 - stage2OffsetDb;
    const float g2 = gainReduction (x1);
    const float x2 = (x0 - stage3OffsetDb) - 0.3f * (g1 + g2);
    const float g3 = gainReduction (x2);
    dynamicsTargetDb = g1 + g2 + g3;

    dynamicsGainDb += (dynamicsTargetDb - dynamicsGainDb) * (dynamicsTargetDb > dynamicsGainDb ? attackCoeff : releaseCoeff);

    if (dynamicsGainDb > dynamicsCeilingDb)
    {
        const float excess = (dynamicsGainDb - dynamicsCeilingDb) * excessScale;
        floorSmoothedDb += slope() > 0.1f ? excess / slope() : 10.0f * excess;
        dynamicsGainDb = std::max (dynamicsGainDb - excess, 0.0f);
    }
}
