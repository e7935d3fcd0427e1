/*
 * Checks that saved state survives a round trip, and that damaged state leaves the plug-in
 * unchanged. run sets the four controls on one instance, plays audio and saves. It restores that
 * state into a second instance and back into the first, comparing the shown values and the bytes
 * saved again. It then proves that an edited chunk reaches the plug-in, and feeds every variant
 * from damagedVariants into the second instance, putting the good state back after each. Last, it
 * plays audio through that instance. damagedVariants builds damage to the whole state and, through
 * PluginStateChunk, to the plug-in's own bytes inside the wrapper.
 */
#include "StateCheck.h"

#include "BlockStream.h"
#include "PluginStateChunk.h"
#include "TestSignal.h"

namespace
{
juce::String valuesOf (const PluginHost::Controls& controls)
{
    juce::String text;

    // Each pointer is dereferenced, so callers must have checked complete() first.
    for (auto* parameter : { controls.depth, controls.q, controls.enrichment, controls.bypass })
        text << parameter->getName (1024) << "=" << parameter->getCurrentValueAsText() << " ";

    return text.trim();
}

/** LV2 plug-ins tell their host about restored values through their output events, which
    only flow while audio runs: a host reads them after a few blocks, and so do we. */
void settle (juce::AudioPluginInstance& instance, int channels)
{
    juce::AudioBuffer<float> silence (channels, 512);
    juce::MidiBuffer midi;

    // Four silent blocks of 512 samples, then 30 ms of message loop.
    for (int i = 0; i < 4; ++i)
    {
        silence.clear();
        instance.processBlock (silence, midi);
    }

    PluginHost::pumpMessages (30);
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
    // Both instances are created before either is prepared, and any failed step returns at once.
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

    // Normalised values; each control of the restored instance must later show the same text as
    // here.
    controls.depth->setValueNotifyingHost (0.71f);
    controls.q->setValueNotifyingHost (0.23f);
    controls.enrichment->setValueNotifyingHost (0.9f);
    controls.bypass->setValueNotifyingHost (1.0f);

    // Some audio first, so the state is saved from a running instance as in a session.
    BlockStream stream (*original, channels, 512, context.log, context.describe (sampleRate, 512, channels) + ", before saving");
    TestSignal signal (sampleRate, 6);
    stream.play (signal, (juce::int64) sampleRate / 2, [] { return 512; });
    // 100 ms of message loop, so that updates arriving on the message thread are in before the
    // values are read as text.
    PluginHost::pumpMessages (100);

    // Read after the audio and the message loop, so the expected text is what the running instance
    // shows.
    const auto expectedValues = valuesOf (controls);
    const auto saved = save (*original);

    if (saved.isEmpty())
    {
        context.log.fail ("the host saved an empty state");
        return;
    }

    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*restored, channels);

    if (valuesOf (restoredControls) != expectedValues)
        context.log.fail ("a restored instance shows " + valuesOf (restoredControls) + ", saved was " + expectedValues);

    // Byte for byte: a restored instance must save exactly what it was given.
    if (save (*restored) != saved)
        context.log.fail ("save, restore into a new instance, save: the bytes differ ("
                          + juce::String (saved.getSize()) + " vs " + juce::String (save (*restored).getSize()) + " bytes)");

    // Restoring into the instance that made the state must give the same bytes too.
    original->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*original, channels);

    if (save (*original) != saved)
        context.log.fail ("save, restore into the same instance, save: the bytes differ");

    // A well-formed chunk with one value changed must get through: proof that the damaged
    // chunks below reach the plug-in rather than dying in the wrapper.
    if (auto chunk = PluginStateChunk::extract (context.host.getFormatName(), saved))
    {
        // Done only when the chunk is JUCE binary XML with a Depth attribute; otherwise this proof
        // is skipped without a message.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk->getData(), (int) chunk->getSize()); xml != nullptr && xml->hasAttribute ("Depth"))
        {
            // Later compared with the shown text of "Anti-masking", within 0.001.
            xml->setAttribute ("Depth", 5.0);
            juce::MemoryBlock edited;
            juce::AudioProcessor::copyXmlToBinary (*xml, edited);

            if (auto wrapped = PluginStateChunk::replace (context.host.getFormatName(), saved, edited))
            {
                // For LV2 the port value is edited too; otherwise the port restored after the
                // chunk would put the old Depth back.
                if (context.host.getFormatName() == "LV2")
                    wrapped = PluginStateChunk::withLv2PortValue (*wrapped, "Depth", 5.0);

                restored->setStateInformation (wrapped->getData(), (int) wrapped->getSize());
                settle (*restored, channels);

                if (std::abs (restoredControls.depth->getCurrentValueAsText().getDoubleValue() - 5.0) > 1.0e-3)
                    context.log.fail ("a saved state edited to Depth=5 restores \"Anti-masking\" as "
                                      + restoredControls.depth->getCurrentValueAsText());

                // Back to the good state before the damaged variants run.
                restored->setStateInformation (saved.getData(), (int) saved.getSize());
                settle (*restored, channels);
            }
        }
    }

    for (auto& [name, damaged] : damagedVariants (saved))
    {
        // Each variant counts as one bad input.
        context.log.countBadInput();

        {
            const ValidationLog::ToleratedAssertions hostMayObject (context.log);
            // A zero-length variant goes in as an empty literal with size zero.
            restored->setStateInformation (damaged.isEmpty() ? "" : damaged.getData(), (int) damaged.getSize());
            settle (*restored, channels);
        }

        // After damaged input, every control must still show what the good state gave it.
        if (valuesOf (restoredControls) != expectedValues)
            context.log.fail ("restoring " + name + " changed the controls to " + valuesOf (restoredControls));

        if (save (*restored) != saved)
            context.log.fail ("restoring " + name + " changed what is saved next");

        // Put the good state back so every variant starts from the same place.
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        settle (*restored, channels);
    }

    // The instance that took every damaged state must still play half a second of audio.
    BlockStream after (*restored, channels, 512, context.log, context.describe (sampleRate, 512, channels) + ", after damaged states");
    TestSignal signal2 (sampleRate, 7);
    after.play (signal2, (juce::int64) sampleRate / 2, [] { return 512; });
}

std::vector<std::pair<juce::String, juce::MemoryBlock>> StateCheck::damagedVariants (const juce::MemoryBlock& saved)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> variants;
    // A fixed seed gives the same garbage on every run, so a failure repeats.
    juce::Random random (1234);

    auto garbage = [&] (size_t size)
    {
        juce::MemoryBlock block (size);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        return block;
    };

    variants.push_back ({ "an empty state", {} });

    // Covers garbage exactly as long as the real state, plus 100000 bytes.
    for (size_t size : { (size_t) 1, (size_t) 4, (size_t) 64, saved.getSize(), (size_t) 100000 })
        variants.push_back ({ juce::String (size) + " bytes of garbage", garbage (size) });

    // E.g. a 300-byte state gives copies of its first 150, 299 and 8 bytes.
    for (auto keep : { saved.getSize() / 2, saved.getSize() - 1, (size_t) 8 })
        variants.push_back ({ "the state truncated to " + juce::String (keep) + " bytes", juce::MemoryBlock (saved.getData(), keep) });

    auto flipped = saved;

    // Every seventh byte from a third of the way in is XORed with 0x5a, e.g. bytes 100, 107 up to
    // 296 of a 300-byte state; the first third is kept.
    for (size_t i = saved.getSize() / 3; i < saved.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5a);

    variants.push_back ({ "the state with bytes flipped", flipped });

    // The same damage to the plug-in's own bytes inside the wrapper's container.
    const auto format = context.host.getFormatName();
    const auto chunk = PluginStateChunk::extract (format, saved);

    // Without a chunk only the whole-state damage above is tried, and the missing chunk is logged
    // as a failure of its own.
    if (! chunk)
    {
        context.log.fail ("cannot find the plug-in's own data in the " + format + " host's saved state");
        return variants;
    }

    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;
    chunks.push_back ({ "empty", {} });
    chunks.push_back ({ "64 bytes of garbage", garbage (64) });
    chunks.push_back ({ "garbage of the right size", garbage (chunk->getSize()) });
    chunks.push_back ({ "truncated to half", juce::MemoryBlock (chunk->getData(), chunk->getSize() / 2) });
    chunks.push_back ({ "truncated to 9 bytes", juce::MemoryBlock (chunk->getData(), 9) });

    auto flippedChunk = *chunk;

    // Every fifth byte from byte 8 on is XORed with 0x21, so the first eight bytes are kept.
    for (size_t i = 8; i < flippedChunk.getSize(); i += 5)
        flippedChunk[i] = (char) (flippedChunk[i] ^ 0x21);

    chunks.push_back ({ "with bytes flipped", flippedChunk });

    // Well-formed but wrong: another plug-in's parameters, a future version, values out of range.
    auto xmlChunk = [] (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    };

    // A PARAMETERS tree with Depth 18 and PeakQ 36, in place of the plug-in's own.
    juce::XmlElement foreign ("PARAMETERS");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", "Depth");
    foreign.setAttribute ("Depth", 18.0);
    foreign.setAttribute ("PeakQ", 36.0);
    chunks.push_back ({ "another plug-in's state", xmlChunk (foreign) });

    if (auto ours = juce::AudioProcessor::getXmlFromBinary (chunk->getData(), (int) chunk->getSize()))
    {
        for (int i = 0; i < ours->getNumAttributes(); ++i)
        {
            const auto name = ours->getAttributeName (i);

            // An attribute whose name mentions a version goes up by one, e.g. 2 becomes 3; every
            // other attribute gets six bad values and one removal.
            if (name.containsIgnoreCase ("version"))
            {
                auto future = *ours;
                future.setAttribute (name, ours->getIntAttribute (name) + 1);
                chunks.push_back ({ "a future version", xmlChunk (future) });
            }
            else
            {
                // Out of range, not finite, empty and not numeric.
                for (auto* bad : { "1e9", "-1e9", "nan", "inf", "", "abc" })
                {
                    auto broken = *ours;
                    broken.setAttribute (name, bad);
                    chunks.push_back ({ name + "=\"" + bad + "\"", xmlChunk (broken) });
                }

                auto missing = *ours;
                missing.removeAttribute (name);
                chunks.push_back ({ "without " + name, xmlChunk (missing) });
            }
        }
    }
    else
    {
        context.log.note ("the plug-in's saved data is not JUCE binary XML; only raw damage is tried on it");
    }

    // When replace finds no place for a chunk, that variant is left out.
    for (auto& [name, bytes] : chunks)
        if (auto wrapped = PluginStateChunk::replace (format, saved, bytes))
            variants.push_back ({ "the plug-in's data " + name, *wrapped });

    return variants;
}
