/*
 * For each channel count in the context, runs three parameter-stress passes: automation every 32
 * samples at 48 kHz, seeded fuzzing at 44.1 kHz, and changes from a second thread at 96 kHz. Each
 * pass starts its own controlled instance with its continuous and bypass controls, returns quietly
 * when that yields nothing, and streams a seeded TestSignal through a BlockStream that checks
 * every output block. In the first two passes changes are made in play's beforeBlock callback, so
 * they land between processBlock calls. In the third pass they race the audio loop.
 */
#include "AutomationCheck.h"

#include "BlockStream.h"
#include "TestSignal.h"

#include <atomic>
#include <thread>

void AutomationCheck::run()
{
    context.log.section ("automation and parameter fuzzing");

    for (auto channels : context.channelCounts)
    {
        automateEvery32Samples (48000.0, channels);
        fuzz (44100.0, channels);
        changeFromAnotherThread (96000.0, channels);
    }
}

void AutomationCheck::automateEvery32Samples (double sampleRate, int channels)
{
    // Prepared for 512-sample blocks, while play asks for 32. The capacity of 512 only bounds the
    // buffer, so the 32-sample blocks fit.
    auto started = context.startControlledInstance (sampleRate, 512, channels);

    if (! started.has_value())
        return;

    auto& instance = started->instance;
    const auto& controls = started->controls;

    BlockStream stream (*instance, channels, 512, context.log, context.describe (sampleRate, 32, channels) + ", automated every 32 samples");
    TestSignal signal (sampleRate, 2);
    // The fixed seed makes the value sequence, and so any failure, repeat from run to run.
    juce::Random random (32);

    // For example, the full run plays 4 × 48000 = 192000 samples, which is 6000 blocks of 32, each
    // preceded by new values.
    const auto seconds = context.quick ? 1.0 : 4.0;

    stream.play (signal, (juce::int64) (seconds * sampleRate), [] { return 32; }, [&] (juce::int64 done)
    {
        // Every continuous control gets a fresh uniform value before each block. Since done
        // advances by 32, done % 8192 is zero every 256th block, about 5.9 times a second at 48
        // kHz.
        for (auto* parameter : controls.continuous())
            parameter->setValueNotifyingHost (random.nextFloat());

        // Bypass changes now and then, as a user's clicks would.
        if (done % 8192 == 0)
            controls.bypass->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
    });
}

void AutomationCheck::fuzz (double sampleRate, int channels)
{
    auto started = context.startControlledInstance (sampleRate, 256, channels);

    if (! started.has_value())
        return;

    auto& instance = started->instance;
    const auto& controls = started->controls;

    BlockStream stream (*instance, channels, 256, context.log, context.describe (sampleRate, 256, channels) + ", parameter fuzzing");
    TestSignal signal (sampleRate, 3);
    juce::Random random (99);
    // The full run plays 2400 × 256 = 614400 samples, about 13.9 s at 44.1 kHz.
    const auto blocks = context.quick ? 600 : 2400;

    // The four cases are equally likely: the exact ends 0 and 1, a uniform value, or a value 1e-7
    // inside either end.
    auto pick = [&]
    {
        switch (random.nextInt (4))
        {
            case 0:  return 0.0f;
            case 1:  return 1.0f;
            case 2:  return random.nextFloat();
            default: return random.nextBool() ? 1.0e-7f : 1.0f - 1.0e-7f;
        }
    };

    // Counts callbacks, so block * 3 / blocks splits the run into thirds. With 600 blocks, blocks
    // 0–199 are phase 0, 200–399 phase 1 and 400–599 phase 2.
    juce::int64 block = 0;

    stream.play (signal, (juce::int64) blocks * 256, [] { return 256; }, [&] (juce::int64)
    {
        // First every control at once, then single controls, then bypass flipped every block.
        const auto phase = (int) (block++ * 3 / blocks);

        if (phase == 0)
            for (auto* parameter : controls.continuous())
                parameter->setValueNotifyingHost (pick());
        else if (phase == 1)
            controls.continuous()[(size_t) random.nextInt (3)]->setValueNotifyingHost (pick());

        // The bypass flips on every block in phase 2, and on about one block in 16 before that.
        // The flip reads the current value, so anything below 0.5 becomes 1.
        if (phase == 2 || random.nextInt (16) == 0)
            controls.bypass->setValueNotifyingHost (controls.bypass->getValue() < 0.5f ? 1.0f : 0.0f);
    });
}

void AutomationCheck::changeFromAnotherThread (double sampleRate, int channels)
{
    auto started = context.startControlledInstance (sampleRate, 512, channels);

    if (! started.has_value())
        return;

    auto& instance = started->instance;
    const auto& controls = started->controls;

    // The flag stops the mover. The counter is read back on this thread after the join, hence both
    // are atomic.
    std::atomic<bool> audioRunning { true };
    std::atomic<int> changes { 0 };

    // A second thread plays the part of a host's automation or UI thread.
    std::thread mover ([&]
    {
        juce::Random random (7);

        while (audioRunning.load())
        {
            for (auto* parameter : controls.continuous())
                parameter->setValueNotifyingHost (random.nextFloat());

            // About one round in 20 also sets the bypass.
            if (random.nextInt (20) == 0)
                controls.bypass->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);

            ++changes;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    BlockStream stream (*instance, channels, 512, context.log, context.describe (sampleRate, 512, channels) + ", changes from another thread");
    TestSignal signal (sampleRate, 4);
    const auto seconds = context.quick ? 1.0 : 3.0;
    // No beforeBlock here, so every parameter change comes from the mover while blocks are
    // processed.
    stream.play (signal, (juce::int64) (seconds * sampleRate), [] { return 512; });

    // The thread must be stopped and joined before returning, because it captures the controls and
    // these locals by reference.
    audioRunning = false;
    mover.join();

    // The message thread owes the wrappers their deferred parameter notifications.
    PluginHost::pumpMessages (50);

    // Fewer than 10 rounds means the changes hardly overlapped the audio, so the pass proved
    // little.
    if (changes.load() < 10)
        context.log.fail ("the parameter thread barely ran (" + juce::String (changes.load()) + " rounds)");
}
