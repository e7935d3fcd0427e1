/*
 * Measures how loud clean music comes out of an instance, and compares that with a fresh instance.
 * freshLevelDb builds a warmed-up instance and meters it. checkRecovery meters an abused instance
 * the same way and logs a failure when the two levels differ by more than toleranceDb. Both go
 * through cleanLevelDb, so the music, the block size and the metered stretch match.
 */
#include "RecoveryProbe.h"

#include "BlockStream.h"
#include "TestSignal.h"

RecoveryProbe::RecoveryProbe (ValidationContext& c, double rate, int block, int numChannels)
    : context (c), sampleRate (rate), blockSize (block), channels (numChannels) {}

std::unique_ptr<juce::AudioPluginInstance> RecoveryProbe::createWarmInstance()
{
    auto instance = context.host.createInstance (sampleRate, blockSize);

    if (instance == nullptr || ! context.host.prepare (*instance, sampleRate, blockSize, channels))
        return {};

    // Counted only after creation and preparation have both succeeded.
    context.log.countConfiguration();
    context.host.warmUp (*instance, channels);
    return instance;
}

std::optional<double> RecoveryProbe::freshLevelDb()
{
    auto instance = createWarmInstance();

    if (instance == nullptr)
        return {};

    return cleanLevelDb (*instance, context.describe (sampleRate, blockSize, channels) + ", fresh instance", false);
}

void RecoveryProbe::checkRecovery (juce::AudioPluginInstance& instance, double freshLevel, const juce::String& description,
                                   bool afterInputBeyondFullScale)
{
    const auto level = cleanLevelDb (instance, description + ", recovery", afterInputBeyondFullScale);

    // An unmeasured level skips the comparison; e.g. fresh -18.0 dBFS against -19.5 dBFS differs
    // by 1.5 dB and fails.
    if (level && std::abs (*level - freshLevel) > toleranceDb)
        context.log.fail (description + ": 4 to 5 s after the burst, clean music comes out at " + juce::String (*level, 2)
                          + " dBFS; a fresh instance gives " + juce::String (freshLevel, 2) + " dBFS");
}

std::optional<double> RecoveryProbe::cleanLevelDb (juce::AudioPluginInstance& instance, const juce::String& description,
                                                   bool afterInputBeyondFullScale)
{
    BlockStream stream (instance, channels, blockSize, context.log, description);

    if (afterInputBeyondFullScale)
        stream.followsInputBeyondFullScale();

    TestSignal music (sampleRate, 42);
    // Metering starts at recoverySeconds minus one, so only the last second counts, e.g. samples
    // 192000 to 240000 at 48 kHz.
    stream.meterFrom ((juce::int64) ((recoverySeconds - 1.0) * sampleRate));

    if (! stream.play (music, (juce::int64) (recoverySeconds * sampleRate), [this] { return blockSize; }))
        return {};

    return stream.getMeasuredLevelDb();
}
