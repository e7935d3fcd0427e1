/*
 * Times ten seconds of stereo pink noise through the harness and prints the real-time factor,
 * audio milliseconds over elapsed milliseconds.
 */
#include <gtest/gtest.h>
#include "support/Harness.h"
TEST (Perf, Rtf)
{
    Harness h (48000.0, 512, 2);
    const int length = 10 * 48000;
    auto a = Signals::pinkNoise (length, 0.3f);
    auto t0 = juce::Time::getMillisecondCounterHiRes();
    h.render ({ a, a });
    auto t1 = juce::Time::getMillisecondCounterHiRes();
    std::printf ("RTF %.1f\n", 10000.0 / (t1 - t0));
}
