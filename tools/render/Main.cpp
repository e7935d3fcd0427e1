#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    // The processor and its editor use the message machinery even offline.
    juce::ScopedJuceInitialiser_GUI juce;

    RenderCommand command (std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
    return command.run (juce::ArgumentList (argc, argv));
}
