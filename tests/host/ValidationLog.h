#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Collects what the validator did and what went wrong.

    Also a juce::Logger: JUCE reports failed assertions through the current logger when
    assertions are logged, so every assertion in the hosting code becomes a failure here.
*/
class ValidationLog final : public juce::Logger
{
public:
    ValidationLog();
    ~ValidationLog() override;

    void section (const juce::String& name);
    void fail (const juce::String& what);
    void note (const juce::String& what);

    void countConfiguration()                 { ++configurations; }
    void countBlocks (juce::int64 n)          { blocks += n; }
    void countSamples (juce::int64 n)         { samples += n; }
    void countBadInput()                      { ++badInputs; }

    int getFailureCount() const noexcept      { return failures.size(); }
    void printSummary (const juce::String& format) const;

    /** Assertions raised while a deliberately illegal host call is under way are the
        hosting code objecting to our misuse, not the plug-in failing: tolerate them there. */
    struct ToleratedAssertions
    {
        explicit ToleratedAssertions (ValidationLog& l) : log (l) { ++log.toleranceDepth; }
        ~ToleratedAssertions() { --log.toleranceDepth; }
        ValidationLog& log;
    };

protected:
    void logMessage (const juce::String& message) override;

private:
    juce::String currentSection;
    juce::StringArray failures;
    juce::StringArray notes;
    std::atomic<int> toleranceDepth { 0 };
    std::atomic<int> toleratedAssertionCount { 0 };
    std::atomic<int> knownFrameworkAssertions { 0 };
    juce::CriticalSection lock;
    std::atomic<juce::int64> configurations { 0 }, blocks { 0 }, samples { 0 }, badInputs { 0 };
    juce::uint32 startMs = 0;
};
