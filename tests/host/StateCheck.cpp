#include "StateCheck.h"

#include "BlockStream.h"
#include "TestSignal.h"

namespace
{
juce::String valuesOf (const PluginHost::Controls& controls)
{
    juce::String text;

    for (auto* parameter : { controls.depth, controls.q, controls.enrichment, controls.bypass })
        text << parameter->getName (1024) << "=" << parameter->getCurrentValueAsText() << " ";

    return text.trim();
}

juce::MemoryBlock save (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}
} // namespace

void StateCheck::run()
{
    context.log.section ("saved state");

    const double sampleRate = 44100.0;
    const int channels = context.channelCounts.getLast();
    auto original = context.host.createInstance (sampleRate, 512);
    auto restored = context.host.createInstance (sampleRate, 512);

    if (original == nullptr || restored == nullptr
        || ! context.host.prepare (*original, sampleRate, 512, channels)
        || ! context.host.prepare (*restored, sampleRate, 512, channels))
        return;

    const auto controls = PluginHost::findControls (*original);
    const auto restoredControls = PluginHost::findControls (*restored);

    if (! controls.complete() || ! restoredControls.complete())
        return;

    controls.depth->setValueNotifyingHost (0.71f);
    controls.q->setValueNotifyingHost (0.23f);
    controls.enrichment->setValueNotifyingHost (0.9f);
    controls.bypass->setValueNotifyingHost (1.0f);

    // Some audio first, so the state is saved from a running instance as in a session.
    BlockStream stream (*original, channels, 512, context.log, context.describe (sampleRate, 512, channels) + ", before saving");
    TestSignal signal (sampleRate, 6);
    stream.play (signal, (juce::int64) sampleRate / 2, [] { return 512; });
    PluginHost::pumpMessages (100);

    const auto expectedValues = valuesOf (controls);
    const auto saved = save (*original);

    if (saved.isEmpty())
    {
        context.log.fail ("the host saved an empty state");
        return;
    }

    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    PluginHost::pumpMessages (100);

    if (valuesOf (restoredControls) != expectedValues)
        context.log.fail ("a restored instance shows " + valuesOf (restoredControls) + ", saved was " + expectedValues);

    if (save (*restored) != saved)
        context.log.fail ("save, restore into a new instance, save: the bytes differ ("
                          + juce::String (saved.getSize()) + " vs " + juce::String (save (*restored).getSize()) + " bytes)");

    original->setStateInformation (saved.getData(), (int) saved.getSize());
    PluginHost::pumpMessages (50);

    if (save (*original) != saved)
        context.log.fail ("save, restore into the same instance, save: the bytes differ");

    for (auto& [name, damaged] : damagedVariants (saved))
    {
        context.log.countBadInput();

        {
            const ValidationLog::ToleratedAssertions hostMayObject (context.log);
            restored->setStateInformation (damaged.isEmpty() ? "" : damaged.getData(), (int) damaged.getSize());
            PluginHost::pumpMessages (30);
        }

        if (valuesOf (restoredControls) != expectedValues)
            context.log.fail ("restoring " + name + " changed the controls to " + valuesOf (restoredControls));

        if (save (*restored) != saved)
            context.log.fail ("restoring " + name + " changed what is saved next");

        // Put the good state back so every variant starts from the same place.
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        PluginHost::pumpMessages (20);
    }

    BlockStream after (*restored, channels, 512, context.log, context.describe (sampleRate, 512, channels) + ", after damaged states");
    TestSignal signal2 (sampleRate, 7);
    after.play (signal2, (juce::int64) sampleRate / 2, [] { return 512; });
}

std::vector<std::pair<juce::String, juce::MemoryBlock>> StateCheck::damagedVariants (const juce::MemoryBlock& saved)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> variants;
    juce::Random random (1234);

    auto garbage = [&] (size_t size)
    {
        juce::MemoryBlock block (size);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        return block;
    };

    variants.push_back ({ "an empty state", {} });

    for (size_t size : { (size_t) 1, (size_t) 4, (size_t) 64, saved.getSize(), (size_t) 100000 })
        variants.push_back ({ juce::String (size) + " bytes of garbage", garbage (size) });

    for (auto keep : { saved.getSize() / 2, saved.getSize() - 1, (size_t) 8 })
        variants.push_back ({ "the state truncated to " + juce::String (keep) + " bytes", juce::MemoryBlock (saved.getData(), keep) });

    auto flipped = saved;

    for (size_t i = saved.getSize() / 3; i < saved.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5a);

    variants.push_back ({ "the state with bytes flipped", flipped });

    return variants;
}
