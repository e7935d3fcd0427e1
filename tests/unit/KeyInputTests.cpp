#include <gtest/gtest.h>

#include <complex>

#include "pipeline/KeyPresence.h"
#include "support/Harness.h"
#include "support/SignalAnalysis.h"

using namespace Signals;

namespace
{
constexpr double rate = 44100.0;
using Set = juce::AudioChannelSet;

/** A response and its bin width, read at a frequency or over the 2 % around it. */
struct Response
{
    std::vector<double> db;
    double binHz;

    double at (double f) const { return db[(size_t) std::lround (f / binHz)]; }

    /** The deepest point within 1 % of f: the dip's depth, wherever the tracker put it to a tenth of a hertz. */
    double dipNear (double f) const
    {
        double value = 1e9;
        for (auto k = (size_t) std::ceil (0.99 * f / binHz); (double) k * binHz <= 1.01 * f; ++k)
            value = std::min (value, db[k]);
        return value;
    }

    /** The largest deviation from 0 dB within 1 % of f. */
    double deviationNear (double f) const
    {
        double value = 0;
        for (auto k = (size_t) std::ceil (0.99 * f / binHz); (double) k * binHz <= 1.01 * f; ++k)
            value = std::max (value, std::abs (db[k]));
        return value;
    }
};

std::vector<float> sum (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

/** The main signal of the figures: pink noise to measure the transfer with, and a strong 100 Hz tone. */
std::vector<float> mainWithStrongTone (int length)
{
    return sum (pinkNoise (length, 0.3f, 4), sine (100.0, rate, length, 0.3f));
}

/** Renders the main signal, with the key (when given) on the key bus, and measures its transfer. */
Response measure (bool keyOn, int keyChannels, const std::vector<std::vector<float>>& key, float depthDb)
{
    Harness h (rate, 512, 2, keyChannels);
    EXPECT_TRUE (h.primed);
    h.setParameter ("Depth", depthDb);
    h.setParameter ("enrichment", 0.0f);
    h.setParameter ("keyInput", keyOn ? 1.0f : 0.0f);

    const int length = 20 * (int) rate;
    const auto input = mainWithStrongTone (length);
    const auto out = h.render ({ input, input }, 0, key);

    // The bells are narrow (0.65 Hz at 43.9 Hz and Q 67): a fine transform, or the window smears them.
    constexpr int order = 18;
    return { SignalAnalysis::transferDb (input, out[0], h.latency(), 4 * (size_t) rate, order), rate / (double) (1 << order) };
}

void print (const char* what, float depthDb, const Response& r)
{
    std::printf ("[ figures  ] depth %4.1f dB, %-26s", (double) depthDb, what);
    for (double f : { 43.9, 56.1, 87.8, 112.2 })
        std::printf ("  %5.1f Hz %6.2f dB (dip %6.2f)", f, r.at (f), r.dipNear (f));
    std::printf ("\n");
}
} // namespace

TEST (KeyInput, KeyBusIsOptionalMonoOrStereoBesideEitherMainLayout)
{
    SorvendalAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Key");
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled()) << "hosts see today's layouts until they switch the key on";
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);

    struct Case { Set main, key; bool accepted; };
    const Case cases[] = {
        { Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::disabled(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::create5point1(), false },
        { Set::stereo(), Set::discreteChannels (2), false },
        { Set::stereo(), Set::createLCR(), false },
        { Set::create5point1(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.main);
        layout.inputBuses.add (c.key);
        layout.outputBuses.add (c.main);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.main.getDescription() << " + key " << c.key.getDescription();
    }

    // What the host set up is what prepareToPlay resolves.
    for (int keyChannels : { 2, 1, 0 })
    {
        for (int channels : { 1, 2 })
        {
            Harness h (rate, 256, channels, keyChannels);
            ASSERT_TRUE (h.primed);
            EXPECT_EQ (h.processor->getKeyChannels(), keyChannels);
            EXPECT_EQ (h.processor->getTotalNumInputChannels(), channels + keyChannels);
        }
    }
}

TEST (KeyInput, DipsSitAtTheKeysNoteWithKeyOnAndAtTheMainsOwnNoteWithKeyOff)
{
    const int length = 20 * (int) rate;
    const auto key = sine (50.0, rate, length, 0.3f);

    for (float depthDb : { 12.0f, 2.8f })
    {
        SCOPED_TRACE (depthDb);
        const auto off = measure (false, 2, { key, key }, depthDb);
        const auto on = measure (true, 2, { key, key }, depthDb);
        const auto monoKey = measure (true, 1, { key }, depthDb);
        print ("key off (own signal):", depthDb, off);
        print ("key on, stereo 50 Hz key:", depthDb, on);
        print ("key on, mono 50 Hz key:", depthDb, monoKey);

        // Off: today's own-signal dips around the main's 100 Hz, nothing at the key's note.
        EXPECT_LT (std::max (off.dipNear (87.8), off.dipNear (112.2)), -0.5 * depthDb);
        EXPECT_LT (std::max (off.deviationNear (43.9), off.deviationNear (56.1)), 1.0);

        // On: dips about as deep around the key's 50 Hz (within 15 % in dB: the bells there are
        // half as wide in hertz, and even this transform smears them a little), and the main's
        // own note left alone.
        for (const auto* r : { &on, &monoKey })
        {
            EXPECT_NEAR (r->dipNear (43.9), off.dipNear (87.8), 0.15 * std::abs (off.dipNear (87.8)));
            EXPECT_NEAR (r->dipNear (56.1), off.dipNear (112.2), 0.15 * std::abs (off.dipNear (112.2)));
            EXPECT_LT (std::max (r->deviationNear (87.8), r->deviationNear (112.2)), 1.0);
        }
    }
}

TEST (KeyInput, AKeyIdenticalToTheMainInputGivesTheKeyOffOutput)
{
    const int length = 8 * (int) rate;
    const auto left = sum (pinkNoise (length, 0.2f, 7), sine (70.0, rate, length, 0.3f));
    const auto right = sum (pinkNoise (length, 0.2f, 8), sine (70.0, rate, length, 0.25f));
    std::vector<float> mid ((size_t) length);
    for (size_t i = 0; i < mid.size(); ++i)
        mid[i] = 0.5f * (left[i] + right[i]);

    // In both modes: each runs the key through the split and oversampler of its own kind.
    for (const float lowLatency : { 0.0f, 1.0f })
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        SCOPED_TRACE (lowLatency);
        const std::vector<std::vector<float>> input = channels == 2 ? std::vector<std::vector<float>> { left, right }
                                                                    : std::vector<std::vector<float>> { mid };
        Harness off (rate, 512, channels);
        off.setParameter ("Depth", 9.0f);
        off.setParameter ("lowLatency", lowLatency);
        const auto reference = off.render (input);

        // The key's mid is the main's: the stereo main itself on a stereo key, its mid on a mono key.
        for (const auto& key : { input, std::vector<std::vector<float>> { mid } })
        {
            Harness on (rate, 512, channels, (int) key.size());
            on.setParameter ("Depth", 9.0f);
            on.setParameter ("lowLatency", lowLatency);
            on.setParameter ("keyInput", 1.0f);
            const auto out = on.render (input, 0, key);
            EXPECT_TRUE (on.processor->isTrackingKey());

            for (size_t c = 0; c < out.size(); ++c)
                EXPECT_EQ (maxNullError (out[c], reference[c], 0), 0.0) << "key channels " << key.size();
        }
    }
}

TEST (KeyInput, ASilentOrMissingKeyLeavesTheLowBandAlone)
{
    const int length = 10 * (int) rate;
    const auto input = mainWithStrongTone (length);
    const std::vector<float> silence ((size_t) length, 0.0f);

    Harness silent (rate, 512, 2, 2);
    silent.setParameter ("enrichment", 0.0f);
    silent.setParameter ("Depth", 12.0f);
    silent.setParameter ("keyInput", 1.0f);
    const auto out = silent.render ({ input, input }, 0, { silence, silence });
    EXPECT_TRUE (silent.processor->isTrackingKey());
    EXPECT_FALSE (silent.processor->isKeyMissing());

    const Response response { SignalAnalysis::transferDb (input, out[0], silent.latency(), 2 * (size_t) rate, 16), rate / 65536.0 };
    for (double f = 25.0; f < 300.0; f += response.binHz)
        ASSERT_NEAR (response.at (f), 0.0, 0.5) << f << " Hz";

    // No key routed is a silent key, down to the bit; the editor is told the key is missing.
    Harness missing (rate, 512, 2, 0);
    missing.setParameter ("enrichment", 0.0f);
    missing.setParameter ("Depth", 12.0f);
    missing.setParameter ("keyInput", 1.0f);
    const auto withoutKey = missing.render ({ input, input });
    EXPECT_TRUE (missing.processor->isKeyMissing());
    EXPECT_FALSE (missing.processor->isTrackingKey());
    EXPECT_EQ (maxNullError (withoutKey[0], out[0], 0), 0.0);

    missing.setParameter ("keyInput", 0.0f);
    missing.render ({ std::vector<float> (512), std::vector<float> (512) });
    EXPECT_FALSE (missing.processor->isKeyMissing());
    EXPECT_FALSE (missing.processor->isTrackingKey());
}

TEST (KeyInput, DipsFollowTheKeysPresence)
{
    // The key plays its 50 Hz note for 3 s, rests 3 s, plays again; the main carries probe
    // tones at the lower dip and far from it, and a strong note of its own that must not matter.
    const int length = 12 * (int) rate;
    auto key = sine (50.0, rate, length, 0.3f);
    for (size_t i = 3 * (size_t) rate; i < 6 * (size_t) rate; ++i)
        key[i] = 0.0f;
    const auto probe = sine (43.9, rate, length, 0.05f);
    const auto input = sum (sum (probe, sine (100.0, rate, length, 0.3f)), sine (250.0, rate, length, 0.05f));

    Harness h (rate, 512, 1, 1);
    h.setParameter ("Depth", 12.0f);
    h.setParameter ("enrichment", 0.0f);
    h.setParameter ("keyInput", 1.0f);
    const auto out = h.render ({ input }, 0, { key })[0];

    auto probeDbAround = [&] (double seconds)
    {
        const auto from = (size_t) (seconds * rate) + (size_t) h.latency() - 8192;
        return toDb (toneAmplitude (out, 43.9, rate, from, 16384) / 0.05);
    };

    EXPECT_LT (probeDbAround (2.5), -6.0) << "the key sounds: the dip is in";
    EXPECT_NEAR (probeDbAround (5.5), 0.0, 0.5) << "the key rests: no dip";
    EXPECT_LT (probeDbAround (11.0), -6.0) << "the key is back";

    // The gate follows the key at the detector's pace: after the key stops the dip is gone well
    // within a second, not held for the analysis frame's length and more.
    EXPECT_NEAR (probeDbAround (4.0), 0.0, 1.0);
}

TEST (KeyPresence, OpensOnASoundingKeyClosesOnSilenceAndWalksInStraightLines)
{
    constexpr double controlRate = 4410.0;
    const float riseStep = (float) (1.0 / (DynamicsDetector::attackMs * 0.001 * controlRate));
    const float fallStep = (float) (1.0 / (DynamicsDetector::releaseMs * 0.001 * controlRate));

    KeyPresence presence;
    presence.prepare (controlRate);
    presence.reset();
    EXPECT_EQ (presence.getGain(), 1.0f);

    auto run = [&] (double frequency, float amplitude, double seconds, bool listening, float& lowest, float& largestStep)
    {
        lowest = 2.0f;
        largestStep = 0.0f;
        for (int n = 0; n < (int) (seconds * controlRate); ++n)
        {
            const float before = presence.getGain();
            presence.tick (amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / controlRate), listening);
            largestStep = std::max (largestStep, std::abs (presence.getGain() - before));
            lowest = std::min (lowest, presence.getGain());
        }
    };

    float lowest = 0, step = 0;
    run (50.0, 0.0f, 0.1, true, lowest, step);
    EXPECT_EQ (presence.getGain(), 0.0f) << "silence closes";
    EXPECT_LE (step, fallStep * 1.0001f);

    run (50.0, 0.3f, 0.02, true, lowest, step);
    EXPECT_EQ (presence.getGain(), 1.0f) << "a note opens within the attack time";
    EXPECT_LE (step, riseStep * 1.0001f);

    // Steady notes from 20 Hz up, down to just above the gate, never chatter once open.
    for (double frequency : { 20.0, 35.0, 50.0, 120.0, 200.0 })
    {
        for (float levelDb : { -10.0f, -40.0f, -59.0f })
        {
            presence.reset();
            run (frequency, juce::Decibels::decibelsToGain (levelDb), 0.2, true, lowest, step);
            run (frequency, juce::Decibels::decibelsToGain (levelDb), 2.0, true, lowest, step);
            EXPECT_EQ (lowest, 1.0f) << frequency << " Hz at " << levelDb << " dB";
        }
    }

    // Below the gate, and with bad samples, the dips stay out.
    presence.reset();
    run (50.0, juce::Decibels::decibelsToGain (-70.0f), 1.0, true, lowest, step);
    EXPECT_EQ (presence.getGain(), 0.0f);
    presence.tick (std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_EQ (presence.getGain(), 0.0f);

    // Not listening: back to exactly 1 at the attack pace, whatever the samples say.
    run (50.0, 0.0f, 0.05, false, lowest, step);
    EXPECT_EQ (presence.getGain(), 1.0f);
    EXPECT_LE (step, riseStep * 1.0001f);
}

TEST (KeyInput, TheSwitchComesBackWithTheStateWhateverTheKeyBus)
{
    Harness saving (rate, 512, 2, 2);
    saving.setParameter ("keyInput", 1.0f);
    juce::MemoryBlock state;
    saving.processor->getStateInformation (state);

    const std::vector<float> block (512, 0.1f);
    for (int keyChannels : { 2, 1, 0 })
    {
        SCOPED_TRACE (keyChannels);
        Harness restored (rate, 512, 2, keyChannels);
        restored.processor->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.processor->valueTreeState.getParameter ("keyInput")->getValue(), 1.0f);

        // The bus is the host's to set: restoring leaves it as it was, and the key follows it.
        EXPECT_EQ (restored.processor->getKeyChannels(), keyChannels);
        restored.render ({ block, block }, 0, std::vector<std::vector<float>> ((size_t) keyChannels, block));
        EXPECT_EQ (restored.processor->isTrackingKey(), keyChannels > 0);
        EXPECT_EQ (restored.processor->isKeyMissing(), keyChannels == 0);

        juce::MemoryBlock again;
        restored.processor->getStateInformation (again);
        EXPECT_EQ (again, state);
    }
}
