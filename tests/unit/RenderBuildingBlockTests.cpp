/*
 * Covers the render tool's building blocks. AtomicWavWriter must leave the destination untouched
 * until commit, and it chooses the output bit depth. CommandLineParser turns arguments into
 * RenderOptions. BatchRunner runs each item once across threads, runs handed-over calls on the
 * calling thread, and rethrows an escaping exception only after the other items have run.
 * ScratchFolder gives a test its own temporary folder and removes it when it goes out of scope,
 * and ramp makes repeatable audio.
 */
#include <gtest/gtest.h>

#include "AtomicWavWriter.h"
#include "BatchRunner.h"
#include "CommandLineParser.h"
#include "InputAudioFile.h"
#include "processor/ParameterIds.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace
{
class ScratchFolder
{
public:
    // A random 64-bit suffix keeps concurrent test runs from sharing a folder.
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("sorvendal-blocks-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    // Removal in the destructor happens even when an ASSERT ends the test early.
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator[] (const char* name) const { return folder.getChildFile (name); }

    // Counts files and folders, so a leftover temporary file would raise the count.
    int countEntries() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

    const juce::File folder;
};

// Each sample is (i % 100) / 200 − 0.25, a sawtooth from −0.25 up to 0.245. For example, i = 99
// gives 0.495 − 0.25.
juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float) (i % 100) / 200.0f - 0.25f);
    return buffer;
}
} // namespace

TEST (RenderWavWriter, DestinationAppearsOnlyOnCommit)
{
    ScratchFolder scratch;
    const auto target = scratch["out.wav"];
    // The destination exists with other contents, so the test can show they survive an abandoned
    // write.
    target.replaceWithText ("previous contents");
    const auto audio = ramp (2, 4800);

    {
        // This writer goes out of scope without commit.
        AtomicWavWriter abandoned (target);
        ASSERT_TRUE (abandoned.open (48000.0, 2, 24).wasOk());
        ASSERT_TRUE (abandoned.write (audio, 0, audio.getNumSamples()).wasOk());
    }
    EXPECT_EQ (target.loadFileAsString(), "previous contents") << "an abandoned write leaves the old file";
    // One entry, the original target: no temporary file remains.
    EXPECT_EQ (scratch.countEntries(), 1) << "and no temporary file";

    AtomicWavWriter writer (target);
    // 32 bits gives floating point, so the round trip below can require exact sample equality.
    ASSERT_TRUE (writer.open (48000.0, 2, 32).wasOk());
    // Written in two pieces to check that the start offset is honoured.
    ASSERT_TRUE (writer.write (audio, 0, 1000).wasOk());
    ASSERT_TRUE (writer.write (audio, 1000, audio.getNumSamples() - 1000).wasOk());
    ASSERT_TRUE (writer.commit().wasOk());
    // After commit, still one entry: the temporary file was replaced, not left beside the target.
    EXPECT_EQ (scratch.countEntries(), 1);

    InputAudioFile written;
    ASSERT_TRUE (written.open (target).wasOk());
    EXPECT_EQ (written.getLengthInSamples(), audio.getNumSamples());
    EXPECT_TRUE (written.isFloatingPoint());

    juce::AudioBuffer<float> back (2, audio.getNumSamples());
    ASSERT_TRUE (written.read (back, audio.getNumSamples(), 0).wasOk());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (back.getSample (c, i), audio.getSample (c, i));
}

TEST (RenderWavWriter, DefaultBitDepthFollowsTheInput)
{
    struct Case { OutputBits requested; int inputBits; bool inputFloat; int expected; };
    // With sameAsInput, 8-bit input becomes 16 while 16, 24 and 32 stay. An explicit choice wins
    // regardless of the input format.
    const Case cases[] = {
        { OutputBits::sameAsInput, 8, false, 16 },
        { OutputBits::sameAsInput, 16, false, 16 },
        { OutputBits::sameAsInput, 24, false, 24 },
        { OutputBits::sameAsInput, 32, false, 32 },
        { OutputBits::sameAsInput, 32, true, 32 },
        { OutputBits::int16, 32, true, 16 },
        { OutputBits::int24, 16, false, 24 },
        { OutputBits::float32, 16, false, 32 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AtomicWavWriter::chooseBitsPerSample (c.requested, c.inputBits, c.inputFloat), c.expected)
            << c.inputBits << (c.inputFloat ? " float" : " int");
}

TEST (RenderCommandLine, AcceptsBothValueSpellingsAndMapsOptionsToParameters)
{
    RenderOptions options;
    // Covers both value spellings, "--depth=6.5" and "--q 40". "--" ends the options, so
    // "--odd-name.wav" is taken as a second input.
    const auto parsed = CommandLineParser::parse (
        juce::ArgumentList ("sorvendal-render", juce::StringArray { "a.wav", "--depth=6.5", "--q", "40", "--enrichment", "0",
                                                                    "--bypass", "--block-size", "1024", "--bits", "16",
                                                                    "--keep-latency", "--out-dir", "rendered", "--", "--odd-name.wav" }),
        options);

    ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    EXPECT_EQ (options.inputs.size(), 2);
    EXPECT_EQ (options.inputs[1].getFileName(), "--odd-name.wav");
    EXPECT_EQ (options.parameterValues.at (ParameterIds::depth), 6.5f);
    EXPECT_EQ (options.parameterValues.at (ParameterIds::peakQ), 40.0f);
    EXPECT_EQ (options.parameterValues.at (ParameterIds::enrichment), 0.0f);
    // The bypass flag takes no value and becomes a parameter value of 1.
    EXPECT_EQ (options.parameterValues.at (ParameterIds::bypass), 1.0f);
    EXPECT_EQ (options.blockSize, 1024);
    EXPECT_EQ (options.bits, OutputBits::int16);
    EXPECT_TRUE (options.keepLatency);
    EXPECT_EQ (options.outputDirectory.getFileName(), "rendered");

    // Parameters left out keep the plug-in's defaults: the renderer does not invent any.
    RenderOptions defaults;
    // "-o" is accepted as the short output option.
    ASSERT_TRUE (CommandLineParser::parse (juce::ArgumentList ("sorvendal-render", juce::StringArray { "a.wav", "-o", "b.wav" }), defaults).wasOk());
    EXPECT_TRUE (defaults.parameterValues.empty());
    // Defaults without options: a block size of 512 and latency compensated.
    EXPECT_EQ (defaults.blockSize, 512);
    EXPECT_FALSE (defaults.keepLatency);
}

// The editor may only be built on the thread that started the batch, whichever thread
// renders the file: work handed over must run there, and every item exactly once.
TEST (RenderBatchRunner, EveryItemRunsOnceAndHandedOverWorkRunsOnTheCallingThread)
{
    for (const int jobs : { 1, 3 })
    {
        SCOPED_TRACE (juce::String (jobs) + " job(s)");
        constexpr size_t numItems = 40;
        // One counter per item, atomic because items may run on several threads at once.
        std::vector<std::atomic<int>> runs (numItems);
        std::mutex mutex;
        std::set<std::thread::id> itemThreads, handedOverThreads;

        BatchRunner::run (numItems, jobs, [&] (size_t index, const BatchRunner::MainThreadCall& onMainThread)
        {
            ++runs[index];
            // The handed-over call records which thread ran it.
            onMainThread ([&] { const std::scoped_lock lock (mutex); handedOverThreads.insert (std::this_thread::get_id()); });

            const std::scoped_lock lock (mutex);
            itemThreads.insert (std::this_thread::get_id());
        });

        for (size_t i = 0; i < numItems; ++i)
            EXPECT_EQ (runs[i].load(), 1) << "item " << i;

        // Handed-over work runs only on the calling thread, whatever thread the item ran on.
        EXPECT_EQ (handedOverThreads, std::set { std::this_thread::get_id() });
        // With one job, items also run on the calling thread. With more, none do.
        if (jobs == 1)
            EXPECT_EQ (itemThreads, std::set { std::this_thread::get_id() });
        else
            EXPECT_EQ (itemThreads.count (std::this_thread::get_id()), 0u) << "the calling thread only serves handed-over work";
    }
}

TEST (RenderBatchRunner, AnEscapingExceptionComesBackAfterTheOtherItemsRan)
{
    std::atomic<int> finished { 0 };
    const auto runBatch = [&]
    {
        BatchRunner::run (10, 2, [&] (size_t index, const BatchRunner::MainThreadCall& onMainThread)
        {
            // Item 3 throws directly, and item 6's handed-over call throws on the calling thread.
            if (index == 3)
                throw std::runtime_error ("item 3");
            if (index == 6)
                onMainThread ([] { throw std::runtime_error ("handed over"); });
            // Items 3 and 6 never get here, so 8 of 10 count as finished.
            ++finished;
        });
    };

    try
    {
        runBatch();
        FAIL() << "nothing thrown";
    }
    catch (const std::runtime_error& e)
    {
        // Either exception may be the one rethrown.
        EXPECT_TRUE (std::string (e.what()) == "item 3" || std::string (e.what()) == "handed over") << e.what();
    }

    // Eight finished: the batch ran on past both exceptions.
    EXPECT_EQ (finished.load(), 8);
}
