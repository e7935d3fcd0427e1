#pragma once

/** Every delay the low band collects on its way through the plug-in, in base-rate samples
    unless a name says otherwise. The high band, the side signal and the dry copy are
    delayed to meet it, so the whole plug-in has one fixed latency.
*/
struct LatencyBudget
{
    int oversamplingFactor = 1;
    int splitFilterDelay = 0;         // centre tap of the 340 Hz pair, both bands
    int postFilterDelay = 0;          // centre tap of the 700 Hz low-pass
    float oversamplingLatency = 0.0f;
    float analysisDelaySamples = 0.0f;     // look-ahead that centres the bells on their analysis frame
    float analysisDelayOversampled = 0.0f;
    int xfadeRampSamples = 1;         // oversampled samples
    int xfadeHoldSamples = 1;         // oversampled samples
    float xfadeDelaySamples = 0.0f;   // oversampled samples: look-ahead of the clip protection
    float totalLatencySamples = 0.0f;

    /** The delay the high band needs on top of its own FIR to meet the processed low band. */
    float highDelaySamples() const noexcept
    {
        return (float) postFilterDelay + (analysisDelaySamples + oversamplingLatency)
             + xfadeDelaySamples / (float) oversamplingFactor;
    }

    int reportedLatency() const noexcept;

    static LatencyBudget compute (double sampleRate, int fftSize, int oversamplingFactor, float oversamplingLatency,
                                  int splitFilterDelay, int postFilterDelay) noexcept;

    /** The low-latency mode's: the same protection ramp and hold, and not a sample of delay. */
    static LatencyBudget computeLowLatency (double sampleRate, int oversamplingFactor) noexcept;
};
