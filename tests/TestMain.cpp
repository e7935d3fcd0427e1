#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One message manager for the whole run: parameter attachments and editors expect JUCE
// to be initialised.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
