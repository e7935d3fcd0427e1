#include "IdentityCheck.h"

#include "BlockStream.h"

#include <iostream>

void IdentityCheck::run()
{
    context.log.section ("identity");
    auto instance = context.host.createInstance();

    if (instance == nullptr)
        return;

    checkNameAndControls (*instance);
    checkValueTexts (*instance);
    checkLayouts (*instance);
    instance.reset();

    checkReportedLatency();

    for (auto channels : context.channelCounts)
        for (auto rate : { 44100.0, 96000.0 })
            for (auto hostsOwn : { false, true })
                checkLatencyByListening (rate, channels, hostsOwn);
}

void IdentityCheck::checkNameAndControls (juce::AudioPluginInstance& instance)
{
    auto& log = context.log;

    if (instance.getName() != "Sorvendal")
        log.fail ("the host shows the name \"" + instance.getName() + "\", not \"Sorvendal\"");

    if (instance.acceptsMidi() || instance.producesMidi())
        log.fail ("the plug-in claims MIDI ports");

    const auto controls = PluginHost::findControls (instance);

    for (auto [parameter, name] : { std::pair { controls.depth, "Anti-masking" }, { controls.q, "Q" },
                                    { controls.enrichment, "Harmonic enrichment" }, { controls.bypass, "Bypass" } })
        if (parameter == nullptr)
            log.fail ("no parameter named \"" + juce::String (name) + "\"");

    juce::StringArray names;

    for (auto* parameter : instance.getParameters())
        names.add (parameter->getName (1024));

    std::cout << "parameters as the host sees them: " << names.joinIntoString (" | ") << std::endl;

    // Exactly the plug-in's seven controls (the four above, "Listen to change", "Low latency" and
    // "Key input"). A host bypass that is not one of them may only be
    // LV2's designated enable port, which every LV2 host offers as its own bypass switch;
    // anything else is a wrapper's second "Bypass" beside the plug-in's own.
    auto* hostBypass = instance.getBypassParameter();
    const auto hostBypassIsOurs = hostBypass == nullptr || hostBypass == controls.bypass;
    auto shown = instance.getParameters().size() - (hostBypassIsOurs || context.host.getFormatName() != "LV2" ? 0 : 1);

    // VST3 carries a program list as one more parameter, the host's program selector.
    if (instance.getNumPrograms() > 1 && names.contains ("Program"))
        --shown;

    if (shown != 7)
        log.fail ("the host shows " + juce::String (shown) + " parameters, not the plug-in's seven");

    if (context.host.getFormatName() != "LV2" && ! hostBypassIsOurs)
        log.fail ("the host's bypass is not the plug-in's own \"Bypass\"");

    if (controls.complete() && ! controls.bypass->isBoolean() && controls.bypass->getNumSteps() != 2)
        log.fail ("\"Bypass\" is neither boolean nor two-stepped");
}

void IdentityCheck::checkValueTexts (juce::AudioPluginInstance& instance)
{
    const auto controls = PluginHost::findControls (instance);

    if (! controls.complete())
        return;

    struct Case { juce::AudioProcessorParameter* parameter; float normalised; const char* text; };

    const Case cases[] = {
        { controls.depth, controls.depth->getDefaultValue(), "2.8dB" },
        { controls.depth, 0.0f, "0.0dB" },
        { controls.depth, 1.0f, "18.0dB" },
        { controls.q, controls.q->getDefaultValue(), "67.0" },
        { controls.q, 0.0f, "36.0" },
        { controls.q, 1.0f, "100.0" },
        { controls.enrichment, controls.enrichment->getDefaultValue(), "42%" },
        { controls.enrichment, 0.0f, "0%" },
        { controls.enrichment, 1.0f, "100%" },
    };

    // LV2 has no way for a host to ask the plug-in for a value's text: its host prints the
    // number, which must then be the right number.
    const auto numbersOnly = context.host.getFormatName() == "LV2";

    auto matches = [numbersOnly] (const juce::String& shown, const juce::String& expected)
    {
        if (! numbersOnly)
            return shown == expected;

        return std::abs (shown.getDoubleValue() - expected.getDoubleValue()) < 1.0e-3
               && shown.containsOnly ("0123456789.-");
    };

    if (numbersOnly)
        context.log.note ("LV2 hosts cannot ask for value texts; comparing the numbers they show instead");

    for (auto& c : cases)
    {
        const auto shown = c.parameter->getText (c.normalised, 1024);

        if (! matches (shown, c.text))
            context.log.fail ("\"" + c.parameter->getName (1024) + "\" at " + juce::String (c.normalised, 4)
                              + " shows \"" + shown + "\", expected \"" + c.text + "\"");
    }

    // Defaults as the host reads them: the current value must be the default on a new instance.
    for (auto& c : { cases[0], cases[3], cases[6] })
        if (! matches (c.parameter->getCurrentValueAsText(), c.text))
            context.log.fail ("a new instance's \"" + c.parameter->getName (1024) + "\" shows \""
                              + c.parameter->getCurrentValueAsText() + "\", expected the default \"" + c.text + "\"");

    if (controls.bypass->getValue() >= 0.5f)
        context.log.fail ("a new instance starts bypassed");
}

void IdentityCheck::checkLayouts (juce::AudioPluginInstance& instance)
{
    using Set = juce::AudioChannelSet;

    auto layoutOf = [&] (const Set& in, const Set& out)
    {
        auto layout = instance.getBusesLayout();
        layout.inputBuses.getReference (0) = in;
        layout.outputBuses.getReference (0) = out;
        return layout;
    };

    struct Case { Set in, out; bool accepted; const char* name; };

    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true, "stereo in, stereo out" },
        { Set::mono(), Set::mono(), true, "mono in, mono out" },
        { Set::mono(), Set::stereo(), false, "mono in, stereo out" },
        { Set::stereo(), Set::mono(), false, "stereo in, mono out" },
        { Set::createLCR(), Set::createLCR(), false, "LCR" },
        { Set::quadraphonic(), Set::quadraphonic(), false, "quadraphonic" },
        { Set::create5point1(), Set::create5point1(), false, "5.1" },
    };

    // The main input, the optional key (off until the host switches it on; its layouts have a
    // check of their own) and the output.
    if (instance.getBusCount (true) != 2 || instance.getBusCount (false) != 1)
    {
        context.log.fail ("expected two input buses (the main one and the key) and one output bus, found "
                          + juce::String (instance.getBusCount (true)) + " and " + juce::String (instance.getBusCount (false)));
        return;
    }

    if (instance.getBus (true, 1)->getName() != "Key" || instance.getBus (true, 1)->isEnabled())
        context.log.fail ("the second input bus is \"" + instance.getBus (true, 1)->getName() + "\", "
                          + (instance.getBus (true, 1)->isEnabled() ? "on" : "off") + " by default: expected \"Key\", off");

    for (auto& c : cases)
    {
        const auto accepted = instance.checkBusesLayoutSupported (layoutOf (c.in, c.out));

        if (accepted == c.accepted)
            continue;

        // An LV2 bundle lists fixed ports, so its host cannot offer mono to a plug-in whose default is stereo.
        if (c.accepted && ! context.channelCounts.contains (c.in.size()))
        {
            context.log.note (context.host.getFormatName() + " cannot carry " + c.name + ": the bundle declares stereo ports only");
            continue;
        }

        context.log.fail (juce::String (c.name) + (accepted ? " was accepted" : " was refused"));
    }
}

void IdentityCheck::checkReportedLatency()
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    for (auto channels : context.channelCounts)
    {
        for (auto rate : rates)
        {
            auto instance = context.host.createInstance (rate, 512);

            if (instance == nullptr || ! context.host.prepare (*instance, rate, 512, channels))
                return;

            // The VST3 wrapper learns the figure through a restart message on the message
            // thread, an LV2 host from the latency port after a run: give both their chance.
            const auto expected = context.latencies.get (rate, 512, channels);
            juce::AudioBuffer<float> silence (channels, 512);
            juce::MidiBuffer midi;

            for (int i = 0; i < 2; ++i)
            {
                silence.clear();
                instance->processBlock (silence, midi);
            }

            for (int waited = 0; waited < 2000 && instance->getLatencySamples() != expected; waited += 20)
                PluginHost::pumpMessages (20);

            if (instance->getLatencySamples() != expected)
                context.log.fail (context.describe (rate, 512, channels) + ": the host is told a latency of "
                                  + juce::String (instance->getLatencySamples()) + " samples, the plug-in reports "
                                  + juce::String (expected));

            instance->releaseResources();
        }
    }
}

void IdentityCheck::checkLatencyByListening (double sampleRate, int channels, bool throughHostBypass)
{
    // Bypassed, the output is the input delayed by exactly the reported latency: through the
    // plug-in's "Bypass" and through the host's own bypass switch alike.
    const int blockSize = 512;
    auto instance = context.host.createInstance (sampleRate, blockSize);

    if (instance == nullptr || ! context.host.prepare (*instance, sampleRate, blockSize, channels))
        return;

    PluginHost::pumpMessages (100);
    const auto controls = PluginHost::findControls (*instance);

    if (! controls.complete())
        return;

    auto* bypass = throughHostBypass ? instance->getBypassParameter() : controls.bypass;

    if (bypass == nullptr)
    {
        context.log.fail (context.describe (sampleRate, blockSize, channels) + ": the host has no bypass switch");
        return;
    }

    bypass->setValueNotifyingHost (1.0f);
    context.host.warmUp (*instance, channels, 1.0);

    const auto latency = instance->getLatencySamples();
    BlockStream stream (*instance, channels, blockSize, context.log, context.describe (sampleRate, blockSize, channels) + ", bypassed impulse");
    const auto impulseAt = 100;
    juce::int64 peakPosition = -1;
    float peak = 0.0f;

    for (juce::int64 done = 0; done < latency + impulseAt + 4 * blockSize; done += blockSize)
    {
        auto& buffer = stream.getBuffer();
        buffer.clear();

        if (done == 0)
            for (int channel = 0; channel < channels; ++channel)
                buffer.setSample (channel, impulseAt, 1.0f);

        if (! stream.processFilled (blockSize, true))
            return;

        for (int s = 0; s < blockSize; ++s)
        {
            if (std::abs (buffer.getSample (0, s)) > peak)
            {
                peak = std::abs (buffer.getSample (0, s));
                peakPosition = done + s;
            }
        }
    }

    if (peak < 0.5f || peakPosition - impulseAt != latency)
        context.log.fail (context.describe (sampleRate, blockSize, channels) + (throughHostBypass ? ", host bypass" : "")
                          + ": bypassed, an impulse comes out "
                          + juce::String (peakPosition - impulseAt) + " samples late at " + juce::String (peak, 3)
                          + "; the reported latency is " + juce::String (latency));
}
