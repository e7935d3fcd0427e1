/*
 * Keeps the validator's record. Section headings print with the seconds elapsed since
 * construction, failures and notes are stored under a lock, and counters are atomics. As JUCE's
 * current logger it receives assertion messages and sorts them: a known framework assertion
 * becomes a counted note, one raised inside a ToleratedAssertions scope is only counted, and any
 * other becomes a failure. printSummary then reports the counters and the first twenty failures.
 */
#include "ValidationLog.h"

#include <iostream>

ValidationLog::ValidationLog() : startMs (juce::Time::getMillisecondCounter())
{
    // Installing itself as the current logger routes JUCE's assertion messages into logMessage,
    // and the destructor clears it again.
    juce::Logger::setCurrentLogger (this);
}

ValidationLog::~ValidationLog()
{
    juce::Logger::setCurrentLogger (nullptr);
}

void ValidationLog::section (const juce::String& name)
{
    currentSection = name;
    std::cout << "-- " << name << " (" << (juce::Time::getMillisecondCounter() - startMs) / 1000.0 << " s)" << std::endl;
}

void ValidationLog::fail (const juce::String& what)
{
    const juce::ScopedLock sl (lock);
    const auto message = "[" + currentSection + "] " + what;

    // One broken behaviour tends to fail thousands of blocks in a row; the first few tell the story.
    if (failures.size() < 200)
        std::cout << "FAIL " << message << std::endl;

    // Every failure is stored and counted even after printing stops at 200.
    failures.add (message);
}

void ValidationLog::note (const juce::String& what)
{
    const juce::ScopedLock sl (lock);
    std::cout << "note " << what << std::endl;
    notes.add (what);
}

void ValidationLog::logMessage (const juce::String& message)
{
    if (message.startsWith ("JUCE Assertion failure"))
    {
        // JUCE's VST3 client on Linux reports latency changes from its own message
        // thread, which JUCE's host copes with but asserts on. Every JUCE plug-in does
        // this; the latency itself is checked separately.
        if (message.endsWith ("juce_VST3PluginFormat.cpp:3635"))
        {
            // The post-increment makes only the first occurrence write a note; later ones only
            // raise the count shown in the summary.
            if (knownFrameworkAssertions++ == 0)
                note ("JUCE's VST3 wrapper reports latency from a thread other than the host's message thread"
                      " (JUCE host assertion " + message.fromLastOccurrenceOf (" in ", false, false) + "); counted, not failed");

            return;
        }

        // The depth stays above zero while any ToleratedAssertions object is alive, so nested
        // scopes still tolerate assertions.
        if (toleranceDepth.load() > 0)
            ++toleratedAssertionCount;
        else
            fail (message);

        return;
    }

    // Ordinary log messages are printed as they are and count as neither failure nor note.
    std::cout << message << std::endl;
}

void ValidationLog::printSummary (const juce::String& format) const
{
    std::cout << "\n==== " << format << " summary ====\n"
              << "configurations run:     " << configurations.load() << '\n'
              << "blocks processed:       " << blocks.load() << '\n'
              << "samples processed:      " << samples.load() << '\n'
              << "bad inputs tried:       " << badInputs.load() << '\n'
              << "host-side assertions on deliberate misuse: " << toleratedAssertionCount.load() << '\n'
              << "known framework assertions: " << knownFrameworkAssertions.load() << '\n'
              << "notes:                  " << notes.size() << '\n'
              << "failures:               " << failures.size() << '\n'
              << "time:                   " << (juce::Time::getMillisecondCounter() - startMs) / 1000.0 << " s\n";

    if (! failures.isEmpty())
    {
        std::cout << "\nFirst failures:\n";

        for (int i = 0; i < juce::jmin (20, failures.size()); ++i)
            std::cout << "  " << failures[i] << '\n';
    }

    std::cout << std::flush;
}
