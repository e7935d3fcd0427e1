#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "RealtimeScope.h"

int main (int argc, char** argv)
{
    // Installs the interceptors; outside a real-time scope they just pass calls on.
    __rtsan_init();

    // JUCE may run threads of its own (its shared timer): fork-then-exec death tests.
    testing::GTEST_FLAG (death_test_style) = "threadsafe";

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
