/*
 * Checks the optional key (side-chain) bus. `render` builds a fresh 48 kHz instance with its main
 * and key buses laid out by `applyKeyLayout` and sets "Key input". It then plays the test signal
 * in seeded random-length blocks, placing the key channels after the main ones, checks each block
 * for faults, and returns the output and saved state. `run` uses an unprepared probe instance to
 * check the bus count and the key's default. For each main and key width it renders three
 * variants: key off, key equal to the main input, and a 45 Hz note. It compares their outputs,
 * then restores the note render's state into new instances laid out with and without the key.
 */
#include "KeyBusCheck.h"

#include "OutputInspector.h"
#include "TestSignal.h"

#include <iostream>

namespace
{
juce::AudioChannelSet setFor (int channels)
{
    // Any count other than 1 or 2 gives a disabled set, so `keyChannels` 0 switches the key bus
    // off; the restore loop relies on this.
    return channels == 1 ? juce::AudioChannelSet::mono() : channels == 2 ? juce::AudioChannelSet::stereo()
                                                                         : juce::AudioChannelSet::disabled();
}

// Returns the first parameter whose name is exactly "Key input", or null.
juce::AudioProcessorParameter* keyInputOf (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == "Key input")
            return parameter;

    return nullptr;
}

/** Lays out the main buses and the key as a host does: stopped, then the whole layout at once. */
bool applyKeyLayout (juce::AudioPluginInstance& instance, int channels, int keyChannels)
{
    // With fewer than two input buses there is no key, and callers treat false the same as a
    // refused layout.
    if (instance.getBusCount (true) < 2)
        return false;

    auto layout = instance.getBusesLayout();
    layout.inputBuses.getReference (0) = setFor (channels);
    layout.inputBuses.getReference (1) = setFor (keyChannels);
    layout.outputBuses.getReference (0) = setFor (channels);
    // Callers must prepare the instance again after this, since its resources are released here.
    instance.releaseResources();
    return instance.setBusesLayout (layout);
}
} // namespace

KeyBusCheck::Render KeyBusCheck::render (int channels, int keyChannels, bool keyOn, bool keyIsTheMain, double seconds)
{
    Render result;
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlock = 1024;
    const auto what = context.describe (sampleRate, maximumBlock, channels) + ", key " + setFor (keyChannels).getDescription()
                      + (keyOn ? ", Key input on" : ", Key input off");
    auto instance = context.host.createInstance (sampleRate, maximumBlock);

    if (instance == nullptr)
        return result;

    if (! applyKeyLayout (*instance, channels, keyChannels))
    {
        context.log.fail (what + ": the layout was refused");
        return result;
    }

    instance->prepareToPlay (sampleRate, maximumBlock);
    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    PluginHost::pumpMessages (30);

    // In low-latency mode a failed switch ends the render with `ok` still false.
    if (context.host.isInLowLatencyMode() && ! context.host.switchToLowLatency (*instance))
        return result;
    context.log.countConfiguration();

    auto* keyInput = keyInputOf (*instance);

    if (keyInput == nullptr)
    {
        context.log.fail ("no \"Key input\" parameter");
        return result;
    }

    keyInput->setValueNotifyingHost (keyOn ? 1.0f : 0.0f);

    // The host's buffer: the main channels, then the key's.
    const auto total = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());

    if (total != channels + keyChannels)
    {
        context.log.fail (what + ": the instance has " + juce::String (total) + " channels, not " + juce::String (channels + keyChannels));
        return result;
    }

    // Six seconds at 48 kHz is 288000 samples.
    const auto length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> main (channels, length);
    TestSignal (sampleRate, 21).fill (main, channels, length);
    result.output.setSize (channels, length);

    // The buffer is allocated once at the maximum size. Each `block` wraps its first `n` samples
    // through the pointer constructor, which refers to that memory without copying.
    juce::AudioBuffer<float> buffer (total, maximumBlock);
    juce::MidiBuffer midi;
    juce::Random lengths (5);
    double keyPhase = 0.0;

    for (int done = 0; done < length;)
    {
        // `n` runs from 1 to 1024, clipped to what remains. Every render seeds `Random (5)`, and
        // `TestSignal` is seeded 21, so all three variants get the same signal cut at the same
        // block boundaries. This is what lets `run` demand an exactly zero difference.
        const auto n = std::min (length - done, 1 + lengths.nextInt (maximumBlock));
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), total, n);

        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, main, c, done, n);

        for (int s = 0; s < n; ++s)
        {
            // The mid of the main signal, in the plug-in's own arithmetic, or a 45 Hz note.
            const auto mid = channels == 2 ? 0.5f * (main.getSample (0, done + s) + main.getSample (1, done + s)) : main.getSample (0, done + s);
            const auto note = 0.3f * (float) std::sin (keyPhase);
            // The phase carries across blocks and advances by 2π × 45 / 48000 ≈ 0.00589 rad per
            // sample, whichever key is chosen.
            keyPhase += juce::MathConstants<double>::twoPi * 45.0 / sampleRate;

            for (int k = 0; k < keyChannels; ++k)
                block.setSample (channels + k, s, keyIsTheMain ? (keyChannels == channels ? main.getSample (k, done + s) : mid) : note);
        }

        instance->processBlock (block, midi);
        midi.clear();
        context.log.countBlocks (1);
        context.log.countSamples (n);

        // Only the main output channels are inspected. The first fault ends the render with `ok`
        // false, so `run` skips the comparisons for that layout.
        if (const auto fault = OutputInspector::findFault (block, channels, n, true); fault.isNotEmpty())
        {
            context.log.fail (what + ": " + fault + " of a " + juce::String (n) + "-sample block, " + juce::String (done + 1)
                              + " samples into the stream");
            return result;
        }

        for (int c = 0; c < channels; ++c)
            result.output.copyFrom (c, done, block, c, 0, n);

        done += n;
    }

    // The state is read after the whole stream, with "Key input" as this render set it.
    instance->getStateInformation (result.state);
    result.ok = true;
    return result;
}

void KeyBusCheck::run()
{
    context.log.section ("key bus");
    const auto seconds = context.quick ? 3.0 : 6.0;

    // The probe only answers bus questions and is never prepared.
    auto probe = context.host.createInstance();
    if (probe == nullptr)
        return;

    if (probe->getBusCount (true) < 2)
    {
        context.log.fail ("the plug-in offers no key bus");
        return;
    }

    if (probe->getBus (true, 1)->isEnabled())
        context.log.fail ("the key bus is on before the host switches it on");

    for (auto channels : context.channelCounts)
    {
        for (auto keyChannels : { 2, 1 })
        {
            // The layout is built from scratch with exactly two inputs and one output, rather than
            // edited from the instance's current layout as `applyKeyLayout` does.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (setFor (channels), setFor (keyChannels));
            layout.outputBuses.add (setFor (channels));

            if (! probe->checkBusesLayoutSupported (layout))
            {
                // An LV2 bundle declares its key ports once: the stereo key.
                if (context.host.getFormatName() != "LV2" || keyChannels == 2)
                    context.log.fail (context.describe (48000.0, 1024, channels) + ": a " + setFor (keyChannels).getDescription()
                                      + " key was refused");
                continue;
            }

            std::cout << "   " << context.describe (48000.0, 1024, channels) << ", " << setFor (keyChannels).getDescription() << " key" << std::endl;
            // The three renders differ only in the key switch and the key's audio.
            const auto off = render (channels, keyChannels, false, false, seconds);
            const auto self = render (channels, keyChannels, true, true, seconds);
            const auto note = render (channels, keyChannels, true, false, seconds);

            // A render that failed has already logged its cause, except when no instance could be
            // created.
            if (! off.ok || ! self.ok || ! note.ok)
                continue;

            // The key's audio reaches the plug-in: a 45 Hz key changes the output ...
            float difference = 0.0f, selfDifference = 0.0f;
            // The largest absolute sample difference over every main channel and the whole length.
            for (int c = 0; c < channels; ++c)
                for (int s = 0; s < off.output.getNumSamples(); ++s)
                {
                    difference = std::max (difference, std::abs (note.output.getSample (c, s) - off.output.getSample (c, s)));
                    selfDifference = std::max (selfDifference, std::abs (self.output.getSample (c, s) - off.output.getSample (c, s)));
                }

            if (difference < 1.0e-3f)
                context.log.fail (context.describe (48000.0, 1024, channels) + ": a 45 Hz key changes nothing (largest difference "
                                  + juce::String (difference) + ")");

            // ... and a key identical to the main input changes nothing at all.
            if (selfDifference != 0.0f)
                context.log.fail (context.describe (48000.0, 1024, channels) + ": a key identical to the main input differs from Key input off by "
                                  + juce::String (selfDifference));

            // The switch comes back with the state, into an instance laid out either way.
            for (auto restoredKeyChannels : { keyChannels, 0 })
            {
                // A `restoredKeyChannels` of 0 lays the key bus out disabled through `setFor`, so
                // the switch must survive even without a key.
                auto restored = context.host.createInstance (48000.0, 1024);

                if (restored == nullptr || ! applyKeyLayout (*restored, channels, restoredKeyChannels))
                    continue;

                restored->prepareToPlay (48000.0, 1024);
                // The state is applied after preparing. The four silent 512-sample blocks and the
                // 30 ms pump that follow give the restored value a chance to reach the host's
                // parameter before it is read.
                restored->setStateInformation (note.state.getData(), (int) note.state.getSize());
                juce::AudioBuffer<float> silence (channels + restoredKeyChannels, 512);
                juce::MidiBuffer midi;
                for (int i = 0; i < 4; ++i)
                {
                    silence.clear();
                    restored->processBlock (silence, midi);
                }
                PluginHost::pumpMessages (30);

                auto* keyInput = keyInputOf (*restored);
                // A missing parameter or a normalised value below 0.5 both count as the switch
                // coming back off.
                if (keyInput == nullptr || keyInput->getValue() < 0.5f)
                    context.log.fail ("a state saved with Key input on restores it off (key bus "
                                      + setFor (restoredKeyChannels).getDescription() + ")");
            }
        }
    }
}
