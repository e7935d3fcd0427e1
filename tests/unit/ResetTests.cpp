// A host's reset (VST3 stops processing, LV2 deactivates) must leave nothing of the old
// audio in any stage: what plays after it is what a fresh instance would play.

#include <gtest/gtest.h>

#include "support/Harness.h"

namespace
{
std::vector<std::vector<float>> loudMusic (double rate, int channels, int length)
{
    std::vector<std::vector<float>> music;

    for (int c = 0; c < channels; ++c)
    {
        auto low = Signals::sine (55.0 + 3.0 * c, rate, length, 0.7f);
        const auto noise = Signals::whiteNoise (length, 0.3f, 7 + c);

        for (size_t i = 0; i < low.size(); ++i)
            low[i] += noise[i];

        music.push_back (low);
    }

    return music;
}

float peakDb (const std::vector<std::vector<float>>& audio)
{
    float peak = 0.0f;

    for (const auto& channel : audio)
        for (auto x : channel)
            peak = std::max (peak, std::abs (x));

    return 20.0f * std::log10 (std::max (peak, 1.0e-30f));
}
} // namespace

TEST (ProcessorReset, SilenceAfterResetIsSilentWhateverPlayedBefore)
{
    struct Case { double rate; int channels; bool bypass; };
    const Case cases[] = { { 44100.0, 2, false }, { 48000.0, 1, false }, { 96000.0, 2, false }, { 192000.0, 2, false },
                           { 48000.0, 2, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels" + (c.bypass ? ", bypassed" : ""));
        Harness h (c.rate, 512, c.channels);
        ASSERT_TRUE (h.primed);
        h.setParameter ("bypass", c.bypass ? 1.0f : 0.0f);

        const auto loud = h.render (loudMusic (c.rate, c.channels, (int) c.rate));
        ASSERT_GT (peakDb (loud), -6.0f);

        h.processor->reset();
        const auto after = h.render (std::vector<std::vector<float>> ((size_t) c.channels, std::vector<float> ((size_t) (c.rate / 2))));
        EXPECT_LT (peakDb (after), -120.0f);
    }
}

TEST (ProcessorReset, AfterResetTheOutputIsAFreshInstancesSampleForSample)
{
    constexpr double rate = 48000.0;
    const auto music = loudMusic (rate, 2, (int) (2 * rate));
    const auto other = loudMusic (rate, 2, (int) rate);

    Harness fresh (rate, 512, 2);
    Harness used (rate, 512, 2);
    ASSERT_TRUE (fresh.primed && used.primed);

    // Stopped in the middle of a block's worth of audio: the reset must not depend on where the
    // last block ended.
    used.render (other, 300);
    used.processor->reset();

    const auto expected = fresh.render (music);
    const auto actual = used.render (music);

    for (size_t c = 0; c < expected.size(); ++c)
        for (size_t i = 0; i < expected[c].size(); ++i)
            ASSERT_EQ (expected[c][i], actual[c][i]) << "channel " << c << ", sample " << i;
}
