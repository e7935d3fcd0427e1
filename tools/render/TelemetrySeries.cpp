/*
 * Samples processor readings at ratePerSecond against the input's sample timeline.
 */
#include "TelemetrySeries.h"

TelemetrySeries::TelemetrySeries (double rate)
    : sampleRate (rate)
{
}

void TelemetrySeries::capture (const SorvendalAudioProcessor& processor, juce::int64 inputPosition)
{
    for (;;)
    {
        // Point n is due at n / 10 s. At 48 kHz, point 3 falls at sample 14400. The loop catches
        // up on every instant already passed.
        const auto timeSeconds = (double) points.size() / ratePerSecond;
        const auto instant = (juce::int64) std::llround (timeSeconds * sampleRate);

        if (instant > inputPosition)
            return;

        points.push_back ({ timeSeconds, processor.getTrackedFrequency(), processor.getDynamicsGainDb(),
                            processor.getMatchGainDb() });
    }
}
