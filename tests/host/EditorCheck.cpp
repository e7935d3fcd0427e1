/*
 * Checks that the editor can be opened and closed over and over while audio keeps playing. The
 * message thread creates, shows, pumps and destroys the editor in cycles, setting every continuous
 * control to a random value while each editor is open. Meanwhile a second thread feeds a
 * `BlockStream` at roughly real time. The two threads share only the `audioRunning` flag and the
 * stream: the cycles stop once the stream reports a failure, and the audio thread stops when the
 * flag is cleared or `play` returns false.
 */
#include "EditorCheck.h"

#include "BlockStream.h"
#include "TestSignal.h"

#include <atomic>
#include <iostream>
#include <thread>

void EditorCheck::run()
{
    context.log.section ("editor opened and closed during playback");

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        // Without a display there is nothing to open a window on; CI runs this under xvfb-run.
        context.log.fail ("no X display: run under xvfb-run (the CTest entry does)");
        return;
    }

    const double sampleRate = 48000.0;
    const int blockSize = 256;
    const int channels = 2;
    auto started = context.startControlledInstance (sampleRate, blockSize, channels);

    if (! started.has_value())
        return;

    auto& instance = started->instance;
    const auto& controls = started->controls;

    if (! instance->hasEditor())
    {
        context.log.fail ("the plug-in offers no editor");
        return;
    }

    std::atomic<bool> audioRunning { true };
    BlockStream stream (*instance, channels, blockSize, context.log, context.describe (sampleRate, blockSize, channels) + ", editor cycling");

    // Paced at roughly real time, as an audio device would call it.
    std::thread audio ([&]
    {
        TestSignal signal (sampleRate, 5);
        // One block lasts 1000 × 256 / 48000 ≈ 5.33 ms.
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();

        while (audioRunning.load() && stream.play (signal, blockSize, [&] { return blockSize; }))
        {
            // The deadline advances from the previous deadline, not from the current time, so a
            // late block does not push later blocks back. If the thread falls behind, `wait` is
            // zero or less and blocks are sent without sleeping until it catches up.
            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0.0)
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (wait * 1000.0)));
        }
    });

    juce::Random random (11);
    // Quick runs open the editor 4 times; full runs open it 12 times.
    const auto cycles = context.quick ? 4 : 12;

    for (int cycle = 0; cycle < cycles && ! stream.hasFailed(); ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());

        if (editor == nullptr)
        {
            context.log.fail ("createEditor returned nothing on opening " + juce::String (cycle + 1));
            break;
        }

        editor->setVisible (true);
        editor->addToDesktop (0);

        // Let it paint and poll for a while, with the controls moving meanwhile.
        for (int i = 0; i < 6; ++i)
        {
            // Six rounds of 40 ms give each editor about 240 ms of message handling, with the
            // controls moved after every round.
            PluginHost::pumpMessages (40);

            for (auto* parameter : controls.continuous())
                parameter->setValueNotifyingHost (random.nextFloat());
        }

        if (cycle == 0)
            std::cout << "editor opened at " << editor->getBounds().toString() << std::endl;

        // The size is read only after pumping, so the editor has had time to settle on its bounds.
        if (editor->getWidth() <= 0 || editor->getHeight() <= 0)
            context.log.fail ("the editor has no size: " + editor->getBounds().toString());

        // The editor leaves the desktop before it is destroyed, and the 20 ms pump lets pending
        // messages for it run before the next editor opens.
        editor->removeFromDesktop();
        editor.reset();
        PluginHost::pumpMessages (20);
    }

    // The flag must be cleared before the join, or the audio thread would play until the stream
    // fails. The join must also happen before return, because the thread's lambda refers to
    // `stream` on this stack.
    audioRunning = false;
    audio.join();
    PluginHost::pumpMessages (50);
}
