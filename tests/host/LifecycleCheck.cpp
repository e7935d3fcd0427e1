/*
 * Puts plug-in instances through a host's lifecycle done badly and checks that they still play.
 * run first plays audio into an unprepared instance for each listed channel count, then prepares
 * it and plays again. It then calls churn, which measures a fresh instance's level through
 * RecoveryProbe. churn then takes one instance through repeated unchanged preparations, a list of
 * changed configurations, and release and re-prepare cycles, each followed by a short stretch of
 * audio. Finally it compares that instance's level with the fresh one, and any failed step ends
 * the check early.
 */
#include "LifecycleCheck.h"

#include "BlockStream.h"
#include "RecoveryProbe.h"
#include "TestSignal.h"

#include <iostream>

void LifecycleCheck::run()
{
    context.log.section ("lifecycle");
    processBeforePreparation();
    churn();
}

void LifecycleCheck::processBeforePreparation()
{
    for (auto channels : context.channelCounts)
    {
        // A new instance for each channel count; when creation fails, createInstance has already
        // logged it, so the check just stops.
        auto instance = context.host.createInstance (44100.0, 512);

        if (instance == nullptr)
            return;

        if (! PluginHost::applyLayout (*instance, channels))
        {
            context.log.fail ("the " + juce::String (channels) + "-channel layout was refused");
            return;
        }

        // Counts as bad input: eight 512-sample blocks go into an instance that was never
        // prepared.
        context.log.countBadInput();
        BlockStream stream (*instance, channels, 512, context.log, context.host.getFormatName() + ", processing before preparation");
        TestSignal music (44100.0, 10);

        {
            // The guard lives only for this block, so whatever it tolerates covers only the
            // unprepared playback.
            const ValidationLog::ToleratedAssertions hostMayObject (context.log);
            stream.play (music, 8 * 512, [] { return 512; });
        }

        // And it must still come up normally afterwards.
        if (context.host.prepare (*instance, 44100.0, 512, channels))
        {
            BlockStream after (*instance, channels, 512, context.log, context.describe (44100.0, 512, channels) + ", after early processing");
            // 44100 samples at 44.1 kHz: one second of audio in 512-sample blocks.
            after.play (music, 44100, [] { return 512; });
        }
    }
}

void LifecycleCheck::churn()
{
    // The last listed channel count serves both the reference level and the churned instance, so
    // both are measured at the same configuration.
    const int finalChannels = context.channelCounts.getLast();
    RecoveryProbe probe (context, 48000.0, 512, finalChannels);
    const auto freshLevel = probe.freshLevelDb();

    // Without a reference level there is nothing to compare with at the end, so the whole churn is
    // skipped.
    if (! freshLevel)
        return;

    auto instance = context.host.createInstance (48000.0, 512);

    if (instance == nullptr || ! context.host.prepare (*instance, 48000.0, 512, finalChannels))
        return;

    context.host.warmUp (*instance, finalChannels);
    TestSignal music (48000.0, 12);

    // Plays 0.1 s of the same music in fixed blocks, e.g. 4800 samples at 48 kHz. It returns
    // play's result so each loop can stop at the first false.
    auto playBriefly = [&] (double rate, int blockSize, int channels, const juce::String& what)
    {
        context.log.countConfiguration();
        std::cout << "   " << context.describe (rate, blockSize, channels) << ", " << what << std::endl;
        BlockStream stream (*instance, channels, blockSize, context.log, context.describe (rate, blockSize, channels) + ", " + what);
        return stream.play (music, (juce::int64) (0.1 * rate), [&] { return blockSize; });
    };

    // The same preparation again and again: hosts do this on every transport start.
    for (int i = 0; i < 10; ++i)
    {
        // Calls prepareToPlay directly rather than host.prepare, so the layout is left alone and
        // the low-latency wait is skipped.
        instance->prepareToPlay (48000.0, 512);
        PluginHost::pumpMessages (5);

        if (! playBriefly (48000.0, 512, finalChannels, "unchanged re-preparation " + juce::String (i + 1)))
            return;
    }

    // Audio straight after each change, before any background work can have finished.
    struct Configuration { double rate; int blockSize; int channels; };
    // Rates run from 44.1 to 192 kHz and blocks from 7 to 4096 samples, with sizes that are not
    // powers of two; the last entry returns to 48 kHz, 512, stereo.
    std::vector<Configuration> changes { { 96000.0, 512, 2 }, { 96000.0, 64, 2 }, { 44100.0, 64, 1 }, { 44100.0, 4096, 2 },
                                         { 192000.0, 128, 1 }, { 48000.0, 1000, 2 }, { 48000.0, 1000, 1 }, { 44100.0, 32, 2 },
                                         { 176400.0, 2048, 2 }, { 88200.0, 7, 1 }, { 48000.0, 512, 2 } };

    for (auto& change : changes)
    {
        // A channel count that is not listed falls back to the final one, e.g. mono becomes stereo
        // when only 2 is listed.
        if (! context.channelCounts.contains (change.channels))
            change.channels = finalChannels;

        if (! context.host.prepare (*instance, change.rate, change.blockSize, change.channels))
            return;

        if (! playBriefly (change.rate, change.blockSize, change.channels, "changed configuration"))
            return;
    }

    // Release and prepare cycles, alternating the layout where the format allows it.
    for (int i = 0; i < 8; ++i)
    {
        // Cycles through the listed counts: with {1, 2} it goes mono, stereo, mono and so on; with
        // one entry it always uses that one.
        const auto channels = context.channelCounts[i % context.channelCounts.size()];
        instance->releaseResources();

        if (! context.host.prepare (*instance, 48000.0, 512, channels))
            return;

        if (! playBriefly (48000.0, 512, channels, "release and re-prepare " + juce::String (i + 1)))
            return;
    }

    // Released and prepared once more, then warmed up, so that recovery is measured after the same
    // steps the fresh instance went through.
    instance->releaseResources();

    if (context.host.prepare (*instance, 48000.0, 512, finalChannels))
    {
        context.host.warmUp (*instance, finalChannels);
        // Compared with the level measured at the start, at the same rate, block size and channel
        // count.
        probe.checkRecovery (*instance, *freshLevel, context.describe (48000.0, 512, finalChannels) + ", after lifecycle churn");
    }
}
