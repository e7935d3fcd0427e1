// Loads the built plug-in bundle in one format through JUCE's hosting, as a DAW would,
// and puts it through everything a session can throw at it. Exits non-zero on any failure.
//
//   sorvendal-validator --format VST3|LV2 --plugin <bundle> --reference <latency program> [--quick]
//                       [--low-latency] [--only CHECK[,CHECK...]]
//
// With --low-latency every instance starts with "Low latency" on, and every check holds the
// plug-in to that mode's figures (the reference program's, in the same mode).

#include "AutomationCheck.h"
#include "BadInputCheck.h"
#include "ConfigurationSweep.h"
#include "EditorCheck.h"
#include "IdentityCheck.h"
#include "KeyBusCheck.h"
#include "LifecycleCheck.h"
#include "StateCheck.h"

#include <X11/Xlib.h>

#include <atomic>
#include <iostream>

namespace
{
std::atomic<int> xErrors { 0 };

// Without a window manager (CI's virtual display) JUCE asks for properties that do not
// exist; Xlib's default would end the process over what a desktop never sees.
int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

juce::String argumentAfter (const juce::StringArray& args, const juce::String& name)
{
    const auto index = args.indexOf (name);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto formatName = argumentAfter (args, "--format");
    const auto bundlePath = argumentAfter (args, "--plugin");
    const auto referencePath = argumentAfter (args, "--reference");
    const auto only = argumentAfter (args, "--only");

    if (formatName.isEmpty() || bundlePath.isEmpty() || referencePath.isEmpty())
    {
        std::cerr << "usage: sorvendal-validator --format VST3|LV2 --plugin <bundle> --reference <latency program>"
                     " [--quick] [--low-latency] [--only CHECK[,CHECK...]]\n"
                     "  checks: identity, sweep, automation, editor, state, badinput, lifecycle, key\n";
        return 2;
    }

    // What a real host does before anything touches X: the plug-in's editor and ours share
    // one display connection across threads.
    XInitThreads();
    XSetErrorHandler (countXError);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ValidationLog log;

    ReferenceLatencies latencies;
    juce::String error;

    const auto lowLatency = args.contains ("--low-latency");

    if (! latencies.load (juce::File::getCurrentWorkingDirectory().getChildFile (referencePath), lowLatency, error))
    {
        std::cerr << "FAIL " << error << std::endl;
        return 1;
    }

    {
        PluginHost host (formatName, juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath), log);
        host.startInLowLatencyMode (lowLatency);

        if (lowLatency)
            std::cout << "every instance starts in low-latency mode" << std::endl;

        if (host.isLoaded())
        {
            ValidationContext context { host, log, latencies, args.contains ("--quick"), {} };

            // A wrapper that cannot offer mono (LV2's fixed ports) is still checked in stereo everywhere.
            {
                auto probe = host.createInstance();

                if (probe != nullptr)
                    for (auto channels : { 1, 2 })
                        if (PluginHost::applyLayout (*probe, channels))
                            context.channelCounts.add (channels);
            }

            if (! context.channelCounts.contains (2))
                log.fail ("the stereo layout was refused");
            else
            {
                const auto onlyThese = juce::StringArray::fromTokens (only, ",", {});
                auto wanted = [&] (const char* name) { return only.isEmpty() || onlyThese.contains (name); };

                if (wanted ("identity"))   IdentityCheck (context).run();
                if (wanted ("sweep"))      ConfigurationSweep (context).run();
                if (wanted ("automation")) AutomationCheck (context).run();
                if (wanted ("editor"))     EditorCheck (context).run();
                if (wanted ("state"))      StateCheck (context).run();
                if (wanted ("badinput"))   BadInputCheck (context).run();
                if (wanted ("lifecycle"))  LifecycleCheck (context).run();
                if (wanted ("key"))        KeyBusCheck (context).run();
            }
        }

        PluginHost::pumpMessages (50);
    }

    const auto label = formatName + (lowLatency ? " (low-latency mode)" : "");
    log.printSummary (label);

    if (xErrors.load() > 0)
        std::cout << "X errors ignored (no window manager): " << xErrors.load() << std::endl;

    if (log.getFailureCount() > 0)
    {
        std::cout << "\n" << label << " validation FAILED with " << log.getFailureCount() << " failure(s)" << std::endl;
        return 1;
    }

    std::cout << "\n" << label << " validation passed" << std::endl;
    return 0;
}
