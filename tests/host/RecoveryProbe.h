#pragma once

#include "ValidationContext.h"

#include <optional>

/** The yardstick for "back to normal": the level of a fixed stretch of clean music,
    seconds 4 to 5 after it starts, through a fresh instance. An instance that went
    through abuse must come within 1 dB of it on the same music. */
class RecoveryProbe
{
public:
    static constexpr double recoverySeconds = 5.0;
    static constexpr double toleranceDb = 1.0;

    RecoveryProbe (ValidationContext&, double sampleRate, int blockSize, int channels);

    /** Created, laid out, prepared and warmed up; nullptr if any step failed (logged). */
    std::unique_ptr<juce::AudioPluginInstance> createWarmInstance();

    std::optional<double> freshLevelDb();

    /** Plays the clean music through the instance and compares its level with the fresh one. */
    void checkRecovery (juce::AudioPluginInstance&, double freshLevel, const juce::String& description,
                        bool afterInputBeyondFullScale = false);

private:
    std::optional<double> cleanLevelDb (juce::AudioPluginInstance&, const juce::String& description, bool afterInputBeyondFullScale);

    ValidationContext& context;
    double sampleRate;
    int blockSize, channels;
};
