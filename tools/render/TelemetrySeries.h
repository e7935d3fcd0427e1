#pragma once

#include "processor/PluginProcessor.h"

/** What the processor publishes, sampled at a fixed rate against the input's timeline. */
class TelemetrySeries
{
public:
    static constexpr double ratePerSecond = 10.0;

    TelemetrySeries() = default;
    explicit TelemetrySeries (double sampleRate);

    /** Records one point for every sampling instant up to inputPosition, which must not
        go backwards. Values are read at the end of the block that passes the instant. */
    void capture (const SorvendalAudioProcessor& processor, juce::int64 inputPosition);

    struct Point
    {
        double timeSeconds;
        float trackedFrequencyHz;
        float dynamicsGainDb;
        float matchGainDb;
    };

    const std::vector<Point>& getPoints() const noexcept { return points; }

private:
    double sampleRate = 48000.0;
    std::vector<Point> points;
};
