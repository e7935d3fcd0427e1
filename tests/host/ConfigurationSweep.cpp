/*
 * First checks that settled loudness does not depend on how the host slices the audio. Then, for
 * each channel count and rate, takes one instance through every block size in turn, re-preparing
 * it each time, and finally through random lengths up to 1024, requiring a broadly plausible
 * output level. The quick run keeps only 44.1 and 192 kHz and shortens every duration. Failing to
 * create or prepare an instance ends the whole sweep.
 */
#include "ConfigurationSweep.h"

#include "BlockStream.h"
#include "TestSignal.h"

#include <iostream>

namespace
{
const double allRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
const int allBlockSizes[] = { 512, 1, 32, 64, 441, 1024, 4096 };
constexpr int randomLengthsMaximum = 1024;

/** About a second per configuration; single-sample blocks cost a call per sample, so less there. */
double secondsFor (double sampleRate, int blockSize, bool quick)
{
    // For example, single-sample blocks at 96 kHz play 0.1 s, which is 9600 calls, or 0.03 s in
    // the quick run.
    const auto seconds = blockSize > 1 ? 1.0 : (sampleRate <= 48000.0 ? 0.25 : 0.1);
    return quick ? seconds * 0.3 : seconds;
}
} // namespace

void ConfigurationSweep::run()
{
    context.log.section ("sample rates x block sizes");
    checkBlockSizeIndependence();

    for (auto channels : context.channelCounts)
    {
        for (auto rate : allRates)
        {
            if (context.quick && rate != 44100.0 && rate != 192000.0)
                continue;

            auto instance = context.host.createInstance (rate, 512);

            if (instance == nullptr)
                return;

            for (auto blockSize : allBlockSizes)
            {
                // One instance through all block sizes: re-preparation is part of the test.
                instance->releaseResources();

                if (! context.host.prepare (*instance, rate, blockSize, channels))
                    return;

                runConfiguration (*instance, rate, blockSize, channels, false);
            }

            instance->releaseResources();

            if (context.host.prepare (*instance, rate, randomLengthsMaximum, channels))
                runConfiguration (*instance, rate, randomLengthsMaximum, channels, true);
        }
    }
}

void ConfigurationSweep::checkBlockSizeIndependence()
{
    // Loudness matching works block by block and its meters take seconds to fill, so the
    // first seconds legitimately differ with the host's block size; once settled, the way
    // the host slices the audio must not change how loud the result is.
    const double sampleRate = 48000.0;
    const auto channels = context.channelCounts.getLast();
    const auto seconds = context.quick ? 3.0 : 6.0;
    std::optional<double> reference;

    // −1024 encodes random lengths up to 1024. The first entry, 512, becomes the reference.
    for (auto blockSize : { 512, 32, 441, 4096, -1024 })
    {
        const auto randomLengths = blockSize < 0;
        const auto maximum = std::abs (blockSize);
        auto instance = context.host.createInstance (sampleRate, maximum);

        if (instance == nullptr || ! context.host.prepare (*instance, sampleRate, maximum, channels))
            return;

        context.log.countConfiguration();
        context.host.warmUp (*instance, channels);

        const auto description = context.describe (sampleRate, maximum, channels) + (randomLengths ? " (random lengths)" : "");
        BlockStream stream (*instance, channels, maximum, context.log, description + ", settled level");
        TestSignal signal (sampleRate, 21);
        // Meters only the last second. With 6 s at 48 kHz it starts at 240000.
        stream.meterFrom ((juce::int64) ((seconds - 1.0) * sampleRate));

        auto nextLength = [&] { return randomLengths ? 1 + random.nextInt (maximum) : maximum; };

        // A faulty stream has already logged. If it was the first, the next size becomes the
        // reference.
        if (! stream.play (signal, (juce::int64) (seconds * sampleRate), nextLength))
            continue;

        const auto level = stream.getMeasuredLevelDb();
        std::cout << "   " << description << ": settled level " << juce::String (level, 2) << " dBFS" << std::endl;

        // A settled level more than 1 dB from the reference fails.
        if (! reference)
            reference = level;
        else if (std::abs (level - *reference) > 1.0)
            context.log.fail (description + ": settled output level " + juce::String (level, 2) + " dBFS, but "
                              + juce::String (*reference, 2) + " dBFS with 512-sample blocks on the same input");
    }
}

void ConfigurationSweep::runConfiguration (juce::AudioPluginInstance& instance, double sampleRate,
                                           int blockSize, int channels, bool randomLengths)
{
    context.log.countConfiguration();
    context.host.warmUp (instance, channels, 0.2);

    const auto description = context.describe (sampleRate, blockSize, channels) + (randomLengths ? " (random lengths)" : "");
    const auto total = (juce::int64) (secondsFor (sampleRate, blockSize, context.quick) * sampleRate);
    const auto latency = instance.getLatencySamples();

    BlockStream stream (instance, channels, blockSize, context.log, description);
    TestSignal signal (sampleRate);

    // For example, zero latency at 44.1 kHz starts the window at 11025.
    const auto windowStart = (juce::int64) latency + (juce::int64) (0.25 * sampleRate);
    stream.meterFrom (windowStart);

    auto nextLength = [&] { return randomLengths ? 1 + random.nextInt (blockSize) : blockSize; };

    // Single-sample configurations never reach a 0.1 s window: at 44.1 kHz the total of 11025
    // leaves nothing after the window start. So only their blocks are checked.
    if (! stream.play (signal, total, nextLength) || total - windowStart < (juce::int64) (0.1 * sampleRate))
        return;

    const auto level = stream.getMeasuredLevelDb();

    // The test signal sits around -12 dBFS; a healthy plug-in cannot lose or gain tens of dB.
    if (level < -40.0 || level > 6.0)
        context.log.fail (description + ": output level " + juce::String (level, 1) + " dBFS for a test signal near -12 dBFS");
}
