/*
 * For each channel layout and rate, measures clean music through a fresh instance, then poisons
 * separate warm instances with each hostile burst and with odd block lengths. RecoveryProbe then
 * checks that clean audio afterwards returns to the fresh level. A burst generates each sample
 * from position, channel and a shared seeded Random. tryBurst fills the stream's buffer itself and
 * tells BlockStream whether each block stayed within full scale, so the output ceiling waits while
 * out-of-range input drains. The quick run keeps only the widest layout at 44.1 kHz.
 */
#include "BadInputCheck.h"

#include "BlockStream.h"
#include "OutputInspector.h"
#include "RecoveryProbe.h"
#include "TestSignal.h"

#include <limits>

void BadInputCheck::run()
{
    context.log.section ("bad input and recovery");

    // The short run (the sanitizer builds') takes the widest layout only, as each layout costs
    // minutes there: stereo passes every stage mono does and the side's too, the other checks
    // still play mono in that run, and the full run tries both.
    auto layouts = context.channelCounts;
    if (context.quick)
        layouts = { context.channelCounts.getLast() };

    for (auto channels : layouts)
    {
        for (auto rate : { 44100.0, 96000.0 })
        {
            if (context.quick && rate != 44100.0)
                continue;

            // This probe only supplies the reference level; each burst builds its own probe and
            // instance.
            RecoveryProbe probe (context, rate, 512, channels);
            const auto freshLevel = probe.freshLevelDb();

            // Without a reference level the whole check ends, including the remaining layouts and
            // rates.
            if (! freshLevel)
                return;

            for (auto& burst : bursts (rate))
                tryBurst (burst, rate, channels, *freshLevel);

            tryOddBlockLengths (rate, channels, *freshLevel);
        }
    }
}

std::vector<BadInputCheck::Burst> BadInputCheck::bursts (double sampleRate)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The denormal burst scales this by a random fraction times 0.5, giving magnitudes below the
    // smallest normal float, or zero.
    const auto smallestNormal = std::numeric_limits<float>::min();

    auto square = [sampleRate] (double hz)
    {
        // The phase is the fractional part of n·hz/rate: first half +1, second half −1. For
        // example, 1 kHz at 44.1 kHz has a 44.1-sample period, about 22 samples high then 22 low.
        return [sampleRate, hz] (juce::int64 n, int, juce::Random&) { return std::fmod ((double) n * hz / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f; };
    };

    // The second field is the burst's length in seconds. In the opposite-channels burst, channel 0
    // is +1 while channel 1 is −1, swapping every 300 samples.
    return {
        { "NaN in every sample", 0.5, [=] (juce::int64, int, juce::Random&) { return nan; } },
        { "a single NaN in music", 0.5, [=] (juce::int64 n, int, juce::Random& r) { return n == 1000 ? nan : r.nextFloat() * 0.5f - 0.25f; } },
        { "+infinity", 0.5, [=] (juce::int64, int, juce::Random&) { return inf; } },
        { "-infinity", 0.5, [=] (juce::int64, int, juce::Random&) { return -inf; } },
        { "alternating infinities and NaN", 0.5, [=] (juce::int64 n, int, juce::Random&) { return n % 3 == 0 ? inf : (n % 3 == 1 ? -inf : nan); } },
        { "denormals", 0.5, [=] (juce::int64, int, juce::Random& r) { return (r.nextBool() ? 1.0f : -1.0f) * smallestNormal * r.nextFloat() * 0.5f; } },
        { "+1e6 DC", 0.5, [] (juce::int64, int, juce::Random&) { return 1.0e6f; } },
        { "noise at +-1e6", 0.5, [] (juce::int64, int, juce::Random& r) { return (r.nextFloat() * 2.0f - 1.0f) * 1.0e6f; } },
        { "the largest floats", 0.5, [] (juce::int64 n, int, juce::Random&) { return n % 2 == 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max(); } },
        { "a full-scale 40 Hz square wave", 2.0, square (40.0) },
        { "a full-scale 1 kHz square wave", 2.0, square (1000.0) },
        { "DC at +1", 2.0, [] (juce::int64, int, juce::Random&) { return 1.0f; } },
        { "DC at -1", 2.0, [] (juce::int64, int, juce::Random&) { return -1.0f; } },
        { "full-scale white noise", 2.0, [] (juce::int64, int, juce::Random& r) { return r.nextFloat() * 2.0f - 1.0f; } },
        { "a full-scale Nyquist tone", 1.0, [] (juce::int64 n, int, juce::Random&) { return n % 2 == 0 ? 1.0f : -1.0f; } },
        { "opposite full-scale channels", 1.0, [] (juce::int64 n, int channel, juce::Random&) { return (n / 300) % 2 == channel ? 1.0f : -1.0f; } },
        { "long silence", 12.0, [] (juce::int64, int, juce::Random&) { return 0.0f; } },
    };
}

void BadInputCheck::tryBurst (const Burst& burst, double sampleRate, int channels, double freshLevelDb)
{
    const int blockSize = 512;
    RecoveryProbe probe (context, sampleRate, blockSize, channels);
    auto instance = probe.createWarmInstance();

    if (instance == nullptr)
        return;

    // Counted before the music plays, so it is counted even if the music already fails.
    context.log.countBadInput();
    const auto description = context.describe (sampleRate, blockSize, channels) + ", " + burst.name;

    // Music first, so there is state to poison.
    BlockStream before (*instance, channels, blockSize, context.log, description + " (music before)");
    TestSignal music (sampleRate, 8);

    // One second of music. If that stream already failed (it logs itself), the burst is skipped.
    if (! before.play (music, (juce::int64) sampleRate, [] { return blockSize; }))
        return;

    BlockStream during (*instance, channels, blockSize, context.log, description);
    juce::Random random (17);
    // For example, 0.5 s at 44.1 kHz is 22050 samples: 43 full blocks and a final block of 34.
    const auto total = (juce::int64) (burst.seconds * sampleRate);
    auto beyondFullScale = false;

    for (juce::int64 done = 0; done < total; done += blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) blockSize, total - done);
        auto& buffer = during.getBuffer();

        for (int s = 0; s < length; ++s)
            for (int channel = 0; channel < channels; ++channel)
                buffer.setSample (channel, s, burst.sample (done + s, channel, random));

        // Passed as checkCeiling, so blocks carrying out-of-range input skip the ceiling and start
        // BlockStream's holdoff.
        const auto withinFullScale = OutputInspector::isWithinFullScale (buffer, channels, length);
        // Sticky, so checkRecovery learns whether any block of the burst exceeded full scale.
        beyondFullScale = beyondFullScale || ! withinFullScale;

        // The first faulty block stops the burst, but recovery is still checked on the same
        // instance.
        if (! during.processFilled (length, withinFullScale))
            break;
    }

    probe.checkRecovery (*instance, freshLevelDb, description, beyondFullScale);
}

void BadInputCheck::tryOddBlockLengths (double sampleRate, int channels, double freshLevelDb)
{
    const int blockSize = 512;
    RecoveryProbe probe (context, sampleRate, blockSize, channels);
    auto instance = probe.createWarmInstance();

    if (instance == nullptr)
        return;

    const auto description = context.describe (sampleRate, blockSize, channels);
    TestSignal music (sampleRate, 9);

    // Zero-length blocks scattered through music: some hosts use them to flush parameters.
    {
        context.log.countBadInput();
        BlockStream stream (*instance, channels, blockSize, context.log, description + ", zero-length blocks");
        juce::int64 block = 0;

        // One second of music in 64-sample blocks. Before blocks 0, 3, 6 and so on, four
        // zero-length blocks are processed.
        stream.play (music, (juce::int64) sampleRate, [&] { return 64; }, [&] (juce::int64)
        {
            if (block++ % 3 == 0)
                for (int i = 0; i < 4; ++i)
                    stream.processFilled (0, true);
        });
    }

    // Blocks longer than prepared: a contract breach, but one real hosts commit. JUCE 7.0.5's
    // VST3 wrapper copies such a block into scratch space sized for the announced maximum
    // and corrupts the heap before the plug-in is even called, and VST3 forbids it outright;
    // LV2's wrapper grows its buffer, so the plug-in's own handling is checked there.
    const auto wrapperSurvivesLongBlocks = context.host.getFormatName() != "VST3";

    if (! wrapperSurvivesLongBlocks)
        context.log.note ("VST3: blocks longer than prepared are not sent (the framework's VST3 wrapper overflows its scratch buffer)");

    // Lengths 513, 1024 and 4099. Each gets its own stream sized to the length and plays four such
    // blocks.
    for (auto length : { blockSize + 1, 2 * blockSize, 8 * blockSize + 3 })
    {
        if (! wrapperSurvivesLongBlocks)
            break;

        context.log.countBadInput();
        BlockStream stream (*instance, channels, length, context.log, description + ", a " + juce::String (length) + "-sample block");
        // The guard lives only for this iteration, so it covers only the oversized play.
        const ValidationLog::ToleratedAssertions hostMayObject (context.log);
        stream.play (music, (juce::int64) length * 4, [&] { return length; });
    }

    // Recovery is judged once, after both the zero-length and the oversized stages ran on the same
    // instance.
    probe.checkRecovery (*instance, freshLevelDb, description + ", odd block lengths");
}
