#pragma once

#include "ValidationContext.h"

/** Saved settings as a host keeps them: a save, restore and save again gives the same
    bytes in this and in a new instance; damaged or foreign data changes nothing. */
class StateCheck
{
public:
    explicit StateCheck (ValidationContext& c) : context (c) {}
    void run();

private:
    /** Damaged variants of a saved state: the host's whole blob and, where the wrapper's
        container can be opened, the plug-in's own chunk inside it. */
    std::vector<std::pair<juce::String, juce::MemoryBlock>> damagedVariants (const juce::MemoryBlock& saved);

    ValidationContext& context;
};
