#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "RealtimeScope.h"
#include "processor/OfflinePriming.h"
#include "processor/PluginProcessor.h"

namespace
{
// Out of line and with a used result, so the optimiser cannot drop the allocation.
[[gnu::noinline]] size_t allocateSomething (size_t n)
{
    std::vector<float> v (n, 1.0f);
    return v.size();
}

void fillWithMusic (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64& position, double sampleRate)
{
    for (int s = 0; s < numSamples; ++s, ++position)
    {
        const auto t = (double) position / sampleRate;
        const auto x = 0.4 * std::sin (juce::MathConstants<double>::twoPi * (50.0 + 30.0 * std::sin (t)) * t)
                     + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, s, (float) (c == 0 ? x : 0.9 * x));
    }
}

struct Configuration
{
    double sampleRate;
    int maximumBlockSize;
    int channels;
    int keyChannels = 0; // the key bus on, with Key input switched on and off as the blocks go
};

/** Every length from 1 to 512, then a spread above: every 37th length to 4096, from there
    lengths about 3 % apart (odd ones, so few are round), powers of two and either side of
    them, and the maximum itself. Beyond 4096 the spread thins out so that a maximum of
    65536 still runs in seconds. */
std::vector<int> blockLengthsUpTo (int maximum)
{
    std::vector<int> lengths;
    double nextSpread = 4096.0;

    for (int n = 1; n <= maximum; ++n)
    {
        bool take = n <= 512 || (n <= 4096 && n % 37 == 0) || juce::isPowerOfTwo (n) || juce::isPowerOfTwo (n + 1)
                    || juce::isPowerOfTwo (n - 1) || n == maximum;

        if (n > 4096 && n >= nextSpread && n % 2 == 1)
        {
            take = true;
            nextSpread *= 1.03;
        }

        if (take)
            lengths.push_back (n);
    }

    return lengths;
}

class ProcessBlockRealtime : public testing::TestWithParam<Configuration> {};
} // namespace

// The detector must actually bite, or a pass below means nothing.
TEST (RealtimeDetector, EndsTheProcessOnAllocationLockOrSleep)
{
    EXPECT_DEATH ({ RealtimeScope scope; allocateSomething (64); }, "Real-time violation.*(malloc|operator new|calloc)");

    static std::mutex mutex;
    EXPECT_DEATH ({ RealtimeScope scope; const std::lock_guard<std::mutex> lock (mutex); }, "Real-time violation.*pthread_mutex_lock");

    EXPECT_DEATH ({ RealtimeScope scope; std::this_thread::sleep_for (std::chrono::milliseconds (1)); }, "Real-time violation.*sleep");
}

TEST (RealtimeDetector, LeavesCodeOutsideTheScopeAlone)
{
    EXPECT_EQ (allocateSomething (64), 64u);
    { RealtimeScope scope; }
    EXPECT_EQ (allocateSomething (64), 64u);
}

TEST_P (ProcessBlockRealtime, NoAllocationLockOrBlockingCallForAnyBlockLength)
{
    const auto config = GetParam();
    SorvendalAudioProcessor processor;
    ASSERT_TRUE (layOutAndPrepare (processor, config.sampleRate, config.maximumBlockSize, config.channels, config.keyChannels));
    const int totalChannels = config.channels + config.keyChannels;

    auto* depth = processor.valueTreeState.getParameter ("Depth");
    auto* q = processor.valueTreeState.getParameter ("PeakQ");
    auto* enrichment = processor.valueTreeState.getParameter ("enrichment");
    auto* bypass = processor.valueTreeState.getParameter ("bypass");
    auto* keyInput = processor.valueTreeState.getParameter ("keyInput");
    auto* delta = processor.valueTreeState.getParameter ("delta");
    auto* lowLatency = processor.valueTreeState.getParameter ("lowLatency");
    ASSERT_TRUE (depth != nullptr && q != nullptr && enrichment != nullptr && bypass != nullptr && keyInput != nullptr
                 && delta != nullptr && lowLatency != nullptr);
    keyInput->setValueNotifyingHost (config.keyChannels > 0 ? 1.0f : 0.0f);

    // Room for an oversize block: hosts may send more than they announced.
    const int oversize = 2 * config.maximumBlockSize + 3;
    juce::AudioBuffer<float> storage (totalChannels, oversize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    juce::int64 position = 0;

    // A host's automation reaches the processor on the audio thread, between its blocks: the
    // wrapper sets the value and calls the parameter's listeners. The wrapper's dispatch to
    // the listeners takes the framework's own listener lock, which is not ours to change; what
    // runs inside the scope is everything of ours: setting the value and reading it into the
    // block controls as our listener does.
    auto automate = [&] (juce::AudioProcessorParameter* parameter, float value)
    {
        parameter->setValue (value);
        processor.readAllParameters();
    };

    // A few seconds of steady playback first, so everything that settles has settled.
    for (juce::int64 done = 0; done < (juce::int64) (2.0 * config.sampleRate); done += config.maximumBlockSize)
    {
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), config.channels, config.maximumBlockSize);
        fillWithMusic (block, config.maximumBlockSize, position, config.sampleRate);
        processor.processBlock (block, midi);
    }

    int blocks = 0;
    auto lengths = blockLengthsUpTo (config.maximumBlockSize);
    lengths.push_back (oversize);

    for (auto length : lengths)
    {
        for (int repeat = 0; repeat < 2; ++repeat, ++blocks)
        {
            fillWithMusic (storage, length, position, config.sampleRate);

            RealtimeScope scope;

            // Controls move between blocks, as a host's automation does.
            if (blocks % 14 == 0)
            {
                for (auto* parameter : { depth, q, enrichment })
                    automate (parameter, random.nextFloat());

                if (blocks % 182 == 0)
                    automate (bypass, bypass->getValue() < 0.5f ? 1.0f : 0.0f);

                if (config.keyChannels > 0 && blocks % 126 == 0)
                    automate (keyInput, keyInput->getValue() < 0.5f ? 1.0f : 0.0f);

                // Both modes, and the switch between them with its fade, run under the detector.
                if (blocks % 56 == 0)
                    automate (lowLatency, lowLatency->getValue() < 0.5f ? 1.0f : 0.0f);
                if (blocks % 140 == 0)
                    automate (delta, delta->getValue() < 0.5f ? 1.0f : 0.0f);
            }

            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), totalChannels, length);
            processor.processBlock (block, midi);
        }
    }

    // A host's reset (VST3 calls it when processing stops) may come from the audio thread too.
    {
        RealtimeScope scope;
        processor.reset();
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), config.channels, config.maximumBlockSize);
        processor.processBlock (block, midi);
    }

    EXPECT_GT (blocks, 2 * juce::jmin (512, config.maximumBlockSize) - 1);
}

// Every rate, mono and stereo, at maxima from one sample to 65536: 8193 and 16384 are past
// where the framework's own convolution began to allocate.
std::vector<Configuration> allConfigurations()
{
    std::vector<Configuration> configurations;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int channels : { 1, 2 })
            for (int maximum : { 1, 512, 4096, 8193, 16384, 65536 })
                configurations.push_back ({ rate, maximum, channels });

    // The key bus on: a stereo key beside a mono main and a mono key beside a stereo one.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int channels : { 1, 2 })
            for (int maximum : { 1, 512, 8193, 65536 })
                configurations.push_back ({ rate, maximum, channels, 3 - channels });
    return configurations;
}

INSTANTIATE_TEST_SUITE_P (Configurations, ProcessBlockRealtime, testing::ValuesIn (allConfigurations()),
                          [] (const testing::TestParamInfo<Configuration>& configuration)
                          {
                              return juce::String ((int) configuration.param.sampleRate).toStdString() + "Hz_max"
                                     + std::to_string (configuration.param.maximumBlockSize) + (configuration.param.channels == 1 ? "_mono" : "_stereo")
                                     + (configuration.param.keyChannels == 0 ? "" : configuration.param.keyChannels == 1 ? "_monoKey" : "_stereoKey");
                          });

// A host that calls processBlock before prepareToPlay must not get a crash or an
// allocation for it; a silent or passed-through block is fine.
TEST (ProcessBlockRealtime, BeforePreparationIsHarmless)
{
    SorvendalAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    fillWithMusic (buffer, 512, position, 44100.0);

    {
        RealtimeScope scope;
        processor.processBlock (buffer, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 512; ++s)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, s)));
}
