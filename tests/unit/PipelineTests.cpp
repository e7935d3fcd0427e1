/*
 * Drives the whole processor through the test harness and checks it end to end. Bypass, by
 * parameter or by the host's call, must give back the input delayed by exactly the reported
 * latency. With depth and enrichment off, third-octave tones must stay flat at six sample rates,
 * and side signal and mid highs must pass unchanged. The measured lag must match the reported
 * latency, toggling bypass must not click, and odd block sizes must be handled. Each test builds a
 * Harness, asserts it primed, sets parameters by ID and renders whole signals, comparing output
 * shifted by h.latency() against the input.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "support/SignalAnalysis.h"

using namespace Signals;

namespace
{
// Two white-noise channels at level 0.3, built with different third arguments (11 and 12) so left
// and right are not the same call.
std::vector<std::vector<float>> stereoNoise (int length)
{
    return { whiteNoise (length, 0.3f, 11), whiteNoise (length, 0.3f, 12) };
}
} // namespace

TEST (Pipeline, BypassedOutputIsTheInputDelayedByTheReportedLatency)
{
    // Both the mono and the stereo layout must null against the input.
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        Harness h (44100.0, 512, channels);
        ASSERT_TRUE (h.primed);
        // With bypass on, the output must cancel the input, delayed by the latency, to below -100
        // dB.
        h.setParameter ("bypass", 1.0f);

        const int length = 44100;
        std::vector<std::vector<float>> input;
        for (int c = 0; c < channels; ++c)
            input.push_back (whiteNoise (length, 0.5f, 20 + c));

        const auto output = h.render (input);
        for (int c = 0; c < channels; ++c)
            EXPECT_LT (toDb (maxNullError (output[(size_t) c], input[(size_t) c], h.latency(), 2048)), -100.0);
    }
}

TEST (Pipeline, HostBypassCrossfadesToTheAlignedInputWithoutTouchingTheParameter)
{
    // A wrapper without a bypass parameter of ours (LV2's enable port) calls
    // processBlockBypassed: that must be the same crossfade as the plug-in's own bypass.
    Harness h (44100.0, 512, 2);
    ASSERT_TRUE (h.primed);
    const int length = 44100;
    const auto input = stereoNoise (length);
    std::vector<std::vector<float>> output (2, std::vector<float> ((size_t) length));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // The last block is short: 44100 - 86 * 512 = 68 samples, so setSize reshapes the buffer
    // without reallocating.
    for (int start = 0; start < length; start += 512)
    {
        const int n = std::min (512, length - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        // The host's bypass entry point is called directly, never the bypass parameter.
        h.processor->processBlockBypassed (buffer, midi);

        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[(size_t) c].begin() + start);
    }

    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT (toDb (maxNullError (output[c], input[c], h.latency(), 2048)), -100.0) << c;

    // The host's bypass must leave the plug-in's own bypass flag off.
    EXPECT_FALSE (h.processor->getBypassFlag());

    // Back from the host's bypass, the processed signal returns.
    const auto after = h.render (input);
    // A null above -60 dB shows the processed path is audible again.
    EXPECT_GT (toDb (maxNullError (after[0], input[0], h.latency(), 22050)), -60.0);
}

TEST (Pipeline, FlatFrom20HzTo20kHzWithoutDepthOrEnrichment)
{
    // Third-octave tones, all at once: the crossover (340 Hz split, 700 Hz post filter),
    // the oversampler and the delay paths must together leave every one of them at its level.
    const auto frequencies = SignalAnalysis::thirdOctaves();

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        Harness h (rate, 512, 2);
        ASSERT_TRUE (h.primed);
        h.setParameter ("Depth", 0.0f);
        h.setParameter ("enrichment", 0.0f);

        // Three seconds let the filters settle before a two-second window is measured; the mix is
        // lengthened by the latency so the delayed window still fits.
        const int settle = (int) (3.0 * rate);
        const int window = (int) (2.0 * rate);
        const auto mix = SignalAnalysis::toneMix (frequencies, rate, settle + window + h.latency());
        const auto out = h.render ({ mix, mix });

        for (double f : frequencies)
            for (const auto& channel : out)
                EXPECT_NEAR (SignalAnalysis::gainDb (mix, (size_t) settle, channel, (size_t) (settle + h.latency()), (size_t) window, f, rate),
                             0.0, 0.1) << f << " Hz";
    }
}

TEST (Pipeline, SideSignalAndHighsPassUnchangedApartFromTheDelay)
{
    Harness h (48000.0, 512, 2);
    ASSERT_TRUE (h.primed);
    const int length = 3 * 48000;

    // Pure side, L = -R: the same waveform comes back, delayed, on both channels alike. The
    // only change allowed is the slow make-up gain (the onset of a signal nudges it).
    auto side = whiteNoise (length, 0.3f, 5);
    std::vector<float> negated (side.size());
    for (size_t i = 0; i < side.size(); ++i)
        negated[i] = -side[i];

    const auto out = h.render ({ side, negated });
    const auto latency = (size_t) h.latency();
    for (size_t i = 0; i + latency < (size_t) length; ++i)
    {
        // Exact equality: the processing keeps L = -R bit for bit.
        ASSERT_EQ (out[0][i + latency], -out[1][i + latency]) << i;

        // Only samples above 0.05 are divided, so that tiny inputs cannot blow up the ratio.
        if (std::abs (side[i]) > 0.05f)
        {
            const double gainDb = toDb (out[0][i + latency] / side[i]);
            // Between -0.001 and +0.2 dB, room for the slow make-up gain's nudge and nothing else.
            ASSERT_GT (gainDb, -0.001) << i;
            ASSERT_LT (gainDb, 0.2) << i;
        }
    }

    // Mid content well above the split comes out at its own level.
    for (double frequency : { 1000.0, 5000.0, 15000.0 })
    {
        const auto tone = sine (frequency, 48000.0, length, 0.25f);
        const auto toneOut = h.render ({ tone, tone });
        // The amplitude is read over the last 16384 samples, long after onset, and taken relative
        // to the 0.25 input.
        const double gainDb = toDb (toneAmplitude (toneOut[0], frequency, 48000.0, (size_t) length - 16384, 16384) / 0.25);
        EXPECT_NEAR (gainDb, 0.0, 0.1) << frequency;
    }
}

TEST (Pipeline, ReportedLatencyMatchesTheMeasuredOne)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        Harness h (rate, 512, 2);
        ASSERT_TRUE (h.primed);
        // 16384 samples beyond the delay give the correlation enough overlap.
        const int length = h.latency() + 16384;
        auto input = stereoNoise (length);
        const auto output = h.render (input);
        // The search runs 200 samples past the reported latency, so a longer true lag would still
        // be found.
        EXPECT_EQ (bestLag (output[1], input[1], h.latency() + 200), h.latency()) << rate;
    }
}

TEST (Pipeline, TogglingBypassIsClickFree)
{
    Harness h (44100.0, 512, 2);
    ASSERT_TRUE (h.primed);
    const int length = 4 * 44100;
    const auto left = sine (55.0, 44100.0, length, 0.5f);
    const auto right = sine (3000.0, 44100.0, length, 0.3f);

    auto largestStep = [] (const std::vector<float>& s, size_t from)
    {
        double worst = 0;
        for (size_t i = from + 1; i < s.size(); ++i)
            worst = std::max (worst, (double) std::abs (s[i] - s[i - 1]));
        return worst;
    };

    // The first render lets the processor settle; the toggles happen at the start of the next two
    // renders.
    h.render ({ left, right });
    h.setParameter ("bypass", 1.0f);
    const auto during = h.render ({ left, right });
    h.setParameter ("bypass", 0.0f);
    const auto after = h.render ({ left, right });

    for (const auto* out : { &during, &after })
    {
        // A click would jump further than the input's own largest sample step; 5% margin allowed.
        EXPECT_LE (largestStep ((*out)[0], 0), 1.05 * largestStep (left, 0));
        EXPECT_LE (largestStep ((*out)[1], 0), 1.05 * largestStep (right, 0));
    }
}

TEST (Pipeline, ZeroLengthOversizedAndUnpreparedBlocks)
{
    // Before any preparation the input passes unchanged.
    SorvendalAudioProcessor unprepared;
    juce::AudioBuffer<float> buffer (2, 300);
    juce::MidiBuffer midi;
    // A ramp with a negated copy makes any change to either channel visible.
    for (int i = 0; i < 300; ++i)
        buffer.setSample (0, i, (float) i), buffer.setSample (1, i, -(float) i);
    unprepared.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 299), 299.0f);
    EXPECT_EQ (buffer.getSample (1, 299), -299.0f);

    // A block longer than prepared gives exactly what the host's pieces would have given.
    const int length = 6000;
    const auto input = std::vector<std::vector<float>> { whiteNoise (length, 0.3f, 7), whiteNoise (length, 0.3f, 8) };
    // One harness is fed 256-sample pieces, the other a single 6000-sample block, longer than the
    // 256 it was prepared for.
    Harness pieces (44100.0, 256, 2), whole (44100.0, 256, 2);
    ASSERT_TRUE (pieces.primed && whole.primed);
    const auto expected = pieces.render (input, 256);

    juce::AudioBuffer<float> big (2, length);
    for (int c = 0; c < 2; ++c)
        big.copyFrom (c, 0, input[(size_t) c].data(), length);
    juce::AudioBuffer<float> empty (2, 0);
    // The empty block must leave state unchanged, or the exact comparison below would fail.
    whole.processor->processBlock (empty, midi); // zero length: nothing changes
    whole.processor->processBlock (big, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (big.getSample (c, i), expected[(size_t) c][(size_t) i]) << c << " " << i;
}

