/*
 * Tests RenderCommand end to end, run in-process by the fixture with stdout and stderr captured.
 * Each test has its own temporary folder as working directory. Helpers write repeatable WAV or
 * AIFF material and read results back; tests compare samples, bytes and JSON reports with "files"
 * and "failed" arrays. The tests cover latency handling, repeatable output across runs and thread
 * counts, and failures that write nothing. They also cover batch output and reports; the
 * parameter, preset, key, delta and bit-depth options; the demo; and the help text.
 */
#include <gtest/gtest.h>

#include "RenderCommand.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sstream>

namespace
{
/** Deterministic test material with real low end: a bass tone that moves, plus noise. */
juce::AudioBuffer<float> makeMusic (int numChannels, double sampleRate, double seconds)
{
    // The length is truncated to whole samples: 1.5 s at 48 kHz is 72000.
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // A fixed seed makes every call give the same noise.
    juce::Random random (1234);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        // The phase is 2π(55t + 10t²), so the instantaneous frequency is 55 + 20t Hz: 55 Hz at the
        // start, 85 Hz at 1.5 s.
        const auto bass = 0.4 * std::sin (juce::MathConstants<double>::twoPi * (55.0 + 10.0 * t) * t);

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, (float) (bass + 0.05 * (random.nextDouble() * 2.0 - 1.0)));
    }

    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    // The file is deleted first, because a JUCE file output stream appends to an existing file.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

void writeAiff (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    file.deleteFile();
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        aiff.createWriterFor (file.createOutputStream().release(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

struct LoadedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

LoadedAudio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Null for a missing or unreadable file. Then an empty buffer and rate 0 are returned, and the
    // test's length checks fail.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    LoadedAudio loaded;
    if (reader == nullptr)
        return loaded;

    loaded.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&loaded.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    loaded.sampleRate = reader->sampleRate;
    loaded.bitsPerSample = (int) reader->bitsPerSample;
    return loaded;
}

// Largest absolute sample difference over a's channels, with a read from aOffset, in dB. An exact
// match gives the −400 dB floor.
double maxDifferenceDb (const juce::AudioBuffer<float>& a, int aOffset, const juce::AudioBuffer<float>& b, int numSamples)
{
    float worst = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (channel, aOffset + i) - b.getSample (channel, i)));

    return juce::Decibels::gainToDecibels (worst, -400.0f);
}

class RenderCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A random name per test keeps concurrent runs apart.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("sorvendal-render-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Runs the renderer in-process; relative paths resolve inside the test folder. */
    int run (const juce::StringArray& arguments)
    {
        // The capture streams are emptied so each run's output stands alone.
        out.str ({});
        err.str ({});
        const auto previous = juce::File::getCurrentWorkingDirectory();
        // Relative arguments resolve inside the test folder. The previous working directory is
        // restored after the run.
        folder.setAsCurrentWorkingDirectory();
        RenderCommand command (out, err, false);
        const auto code = command.run (juce::ArgumentList ("sorvendal-render", arguments));
        previous.setAsCurrentWorkingDirectory();
        return code;
    }

    juce::var runReport (const juce::File& report) const { return juce::JSON::parse (report); }

    juce::StringArray filesInFolder (const juce::File& where) const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (where, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // Sorted so listings compare equal regardless of directory order.
        names.sort (false);
        return names;
    }

    juce::File folder;
    std::ostringstream out, err;
};
} // namespace

//==============================================================================
// Latency compensation: a bypassed render must give back the input itself, sample for
// sample, at every rate and channel count, whatever delay the plug-in reports.
TEST_F (RenderCommandTest, BypassedRenderNullsAgainstTheInput)
{
    struct Case { int channels; double sampleRate; int blockSize; };
    // Block size 333 is not a power of two and does not divide the file length.
    for (const auto c : { Case { 2, 48000.0, 512 }, Case { 1, 44100.0, 333 }, Case { 2, 96000.0, 1024 } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channel(s) at " + juce::String (c.sampleRate) + " Hz");
        const auto input = makeMusic (c.channels, c.sampleRate, 1.5);
        // 32-bit float input, so the comparison is not limited by quantisation.
        writeWav (file ("in.wav"), input, c.sampleRate, 32);

        ASSERT_EQ (run ({ "in.wav", "-o", "out.wav", "--bypass", "--block-size", juce::String (c.blockSize) }), 0) << err.str();

        const auto rendered = readAudio (file ("out.wav"));
        ASSERT_EQ (rendered.buffer.getNumChannels(), c.channels);
        ASSERT_EQ (rendered.buffer.getNumSamples(), input.getNumSamples());
        EXPECT_EQ (rendered.sampleRate, c.sampleRate);
        EXPECT_EQ (rendered.bitsPerSample, 32);
        // Below −100 dB: a bypassed render gives back the input.
        EXPECT_LT (maxDifferenceDb (rendered.buffer, 0, input, input.getNumSamples()), -100.0);
    }
}

TEST_F (RenderCommandTest, KeepLatencyDelaysByExactlyTheReportedLatencyAndKeepsTheTail)
{
    const auto input = makeMusic (2, 44100.0, 1.0);
    writeWav (file ("in.wav"), input, 44100.0, 32);

    ASSERT_EQ (run ({ "in.wav", "-o", "out.wav", "--bypass", "--keep-latency", "--report", "report.json" }), 0) << err.str();

    const auto report = runReport (file ("report.json"))["files"][0];
    const auto latency = (int) report["latencySamples"];
    // The report says compensation was off, and latencySamples gives the delay.
    EXPECT_FALSE ((bool) report["latencyCompensated"]);

    const auto rendered = readAudio (file ("out.wav"));
    // The tail is kept: the output is the input length plus the latency.
    ASSERT_EQ (rendered.buffer.getNumSamples(), input.getNumSamples() + latency);
    EXPECT_LT (maxDifferenceDb (rendered.buffer, latency, input, input.getNumSamples()), -100.0);
    if (latency > 0)
    {
        // The leading latency samples are near silence.
        EXPECT_LT (rendered.buffer.getMagnitude (0, latency), 1.0e-5f);
    }
}

// With the plug-in at work the output is no longer the input, but everything above the low
// band passes through unchanged, so correlation still finds where the input went.
TEST_F (RenderCommandTest, ProcessedRenderLinesUpWithTheInputByCorrelation)
{
    const auto input = makeMusic (2, 44100.0, 1.0);
    writeWav (file ("in.wav"), input, 44100.0, 32);

    ASSERT_EQ (run ({ "in.wav", "-o", "aligned.wav", "--depth", "12" }), 0) << err.str();
    ASSERT_EQ (run ({ "in.wav", "-o", "delayed.wav", "--depth", "12", "--keep-latency", "--report", "r.json" }), 0) << err.str();
    const auto latency = (int) runReport (file ("r.json"))["files"][0]["latencySamples"];

    // Finds the lag of highest raw correlation on channel 0 within ±64 samples of the expected
    // lag. It skips 64 samples at each end of the input.
    const auto bestLag = [&input] (const juce::AudioBuffer<float>& output, int expected)
    {
        constexpr int searchRadius = 64;
        const int length = input.getNumSamples() - 2 * searchRadius;
        int best = 0;
        double bestScore = -1.0;

        for (int lag = expected - searchRadius; lag <= expected + searchRadius; ++lag)
        {
            double score = 0.0;
            for (int i = searchRadius; i < length; ++i)
                if (i + lag >= 0 && i + lag < output.getNumSamples())
                    score += (double) input.getSample (0, i) * output.getSample (0, i + lag);

            if (score > bestScore)
                std::tie (best, bestScore) = std::tuple (lag, score);
        }

        return best;
    };

    // With compensation the input lines up at lag 0; with --keep-latency it lines up at the
    // reported latency.
    EXPECT_EQ (bestLag (readAudio (file ("aligned.wav")).buffer, 0), 0);
    EXPECT_EQ (bestLag (readAudio (file ("delayed.wav")).buffer, latency), latency);
}

TEST_F (RenderCommandTest, RendersAreIdenticalFromRunToRun)
{
    writeWav (file ("in.wav"), makeMusic (2, 48000.0, 2.0), 48000.0, 24);

    ASSERT_EQ (run ({ "in.wav", "-o", "first.wav", "--depth", "12", "--enrichment", "80", "--report", "first.json" }), 0) << err.str();
    ASSERT_EQ (run ({ "in.wav", "-o", "second.wav", "--depth", "12", "--enrichment", "80", "--report", "second.json" }), 0) << err.str();

    juce::MemoryBlock first, second;
    ASSERT_TRUE (file ("first.wav").loadFileAsData (first));
    ASSERT_TRUE (file ("second.wav").loadFileAsData (second));
    EXPECT_GT (first.getSize(), 0u);
    // Two renders with the same input and settings must match byte for byte.
    EXPECT_TRUE (first == second);

    // The telemetry, too, depends on nothing but the input and the settings.
    auto withoutPaths = [this] (const char* name)
    {
        auto entry = runReport (file (name))["files"][0];
        entry.getDynamicObject()->removeProperty ("output");
        return juce::JSON::toString (entry);
    };
    EXPECT_EQ (withoutPaths ("first.json"), withoutPaths ("second.json"));
}

//==============================================================================
TEST_F (RenderCommandTest, BadInputsFailWithOneLineAndLeaveNoOutput)
{
    const auto music = makeMusic (2, 48000.0, 0.5);
    writeWav (file ("good.wav"), music, 48000.0, 16);
    file ("sub").createDirectory();
    file ("text.wav").replaceWithText ("this is not audio\n");
    {
        // Bytes for the corrupt-header case below.
        const unsigned char garbage[] = { 'R', 'I', 'F', 'F', 0x40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          0xff, 0xff, 0xff, 0x7f, 0x01, 0x00, 0x09, 0x00, 0x13, 0x37 };
        file ("garbage.wav").replaceWithData (garbage, sizeof (garbage));
    }
    // The inputs below are too wide, at another rate than good.wav, at rates outside the accepted
    // range, or empty.
    writeWav (file ("three.wav"), makeMusic (3, 48000.0, 0.2), 48000.0, 16);
    writeWav (file ("key-44k.wav"), makeMusic (1, 44100.0, 0.2), 44100.0, 16);
    writeWav (file ("slow.wav"), makeMusic (1, 22050.0, 0.2), 22050.0, 16);
    writeWav (file ("fast.wav"), makeMusic (1, 384000.0, 0.05), 384000.0, 16);
    writeWav (file ("empty.wav"), juce::AudioBuffer<float> (2, 0), 48000.0, 16);
    writeWav (file ("cut.wav"), music, 48000.0, 24);
    {
        juce::MemoryBlock whole;
        file ("cut.wav").loadFileAsData (whole);
        // Only the first half of the file is kept, for the truncated-data case.
        file ("cut.wav").replaceWithData (whole.getData(), whole.getSize() / 2);
    }
    // A plain file where a folder is expected, for the "out-dir is a file" case.
    file ("plain-file").replaceWithText ("x");

    struct Case { const char* why; juce::StringArray arguments; int exitCode; };
    // In these cases, exit code 2 is for options, values or combinations refused as given. Exit
    // code 1 is for files and paths that fail when checked: missing, unreadable, wrong format,
    // clashing or unwritable.
    const Case cases[] = {
        { "missing input",              { "nothere.wav", "--out-dir", "out" }, 1 },
        { "folder as input",            { "sub", "--out-dir", "out" }, 1 },
        { "not audio",                  { "text.wav", "--out-dir", "out" }, 1 },
        { "corrupt header",             { "garbage.wav", "--out-dir", "out" }, 1 },
        { "truncated data",             { "cut.wav", "--out-dir", "out" }, 1 },
        { "three channels",             { "three.wav", "--out-dir", "out" }, 1 },
        { "rate too low",               { "slow.wav", "--out-dir", "out" }, 1 },
        { "rate too high",              { "fast.wav", "--out-dir", "out" }, 1 },
        { "no samples",                 { "empty.wav", "--out-dir", "out" }, 1 },
        { "output is the input",        { "good.wav", "-o", "good.wav" }, 1 },
        { "out-dir holds the input",    { "good.wav", "--out-dir", "." }, 1 },
        { "report over the input",      { "good.wav", "--out-dir", "out", "--report", "good.wav" }, 1 },
        { "two inputs, one name",       { "good.wav", "sub/../good.wav", "--out-dir", "out" }, 1 },
        { "output folder missing",      { "good.wav", "-o", "nowhere/out/x.wav" }, 1 },
        { "out-dir is a file",          { "good.wav", "--out-dir", "plain-file" }, 1 },
        { "report folder missing",      { "good.wav", "--out-dir", "out", "--report", "nowhere/r.json" }, 1 },
        { "output folder unwritable",   { "good.wav", "-o", "/proc/sorvendal.wav" }, 1 },
        { "snapshot folder unwritable", { "good.wav", "--out-dir", "out", "--snapshot", "/proc/sorvendal.png" }, 1 },
        { "depth not a number",         { "good.wav", "--out-dir", "out", "--depth", "deep" }, 2 },
        { "depth with a unit",          { "good.wav", "--out-dir", "out", "--depth", "6dB" }, 2 },
        { "depth out of range",         { "good.wav", "--out-dir", "out", "--depth", "18.5" }, 2 },
        { "negative depth",             { "good.wav", "--out-dir", "out", "--depth", "-1" }, 2 },
        { "q out of range",             { "good.wav", "--out-dir", "out", "--q=35" }, 2 },
        { "enrichment out of range",    { "good.wav", "--out-dir", "out", "--enrichment", "101" }, 2 },
        { "enrichment not finite",      { "good.wav", "--out-dir", "out", "--enrichment", "nan" }, 2 },
        { "block size zero",            { "good.wav", "--out-dir", "out", "--block-size", "0" }, 2 },
        { "block size fractional",      { "good.wav", "--out-dir", "out", "--block-size", "512.5" }, 2 },
        { "block size huge",            { "good.wav", "--out-dir", "out", "--block-size", "99999999999" }, 2 },
        { "no jobs",                    { "good.wav", "--out-dir", "out", "--jobs", "0" }, 2 },
        { "jobs not a number",          { "good.wav", "--out-dir", "out", "--jobs", "all" }, 2 },
        { "bits unknown",               { "good.wav", "--out-dir", "out", "--bits", "32" }, 2 },
        { "value missing",              { "good.wav", "--out-dir", "out", "--depth" }, 2 },
        { "flag with a value",          { "good.wav", "--out-dir", "out", "--bypass=yes" }, 2 },
        { "unknown option",             { "good.wav", "--out-dir", "out", "--loud" }, 2 },
        { "option twice",               { "good.wav", "--out-dir", "out", "--q", "40", "--q", "50" }, 2 },
        { "no destination",             { "good.wav" }, 2 },
        { "both destinations",          { "good.wav", "-o", "x.wav", "--out-dir", "out" }, 2 },
        { "-o with two inputs",         { "good.wav", "good.wav", "-o", "x.wav" }, 2 },
        { "-o not a wav",               { "good.wav", "-o", "x.mp3" }, 2 },
        { "snapshot not a png",         { "good.wav", "-o", "x.wav", "--snapshot", "x.jpg" }, 2 },
        { "no input",                   { "--out-dir", "out" }, 2 },
        { "demo with an input",         { "--demo", "good.wav" }, 2 },
        { "key at another rate",        { "good.wav", "--out-dir", "out", "--key", "key-44k.wav" }, 1 },
        { "key missing",                { "good.wav", "--out-dir", "out", "--key", "nokey.wav" }, 1 },
        { "key with three channels",    { "good.wav", "--out-dir", "out", "--key", "three.wav" }, 1 },
        { "key with the demo",          { "--demo", "--key", "good.wav" }, 2 },
    };

    juce::MemoryBlock goodBefore;
    file ("good.wav").loadFileAsData (goodBefore);
    const auto before = filesInFolder (folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (run (c.arguments), c.exitCode);

        const auto message = juce::String (err.str());
        // Every failure is one stderr line with the tool's prefix.
        EXPECT_TRUE (message.startsWith ("sorvendal-render: ")) << message;
        // The only newline is the final character.
        EXPECT_EQ (message.indexOfChar ('\n'), message.length() - 1) << message;
        EXPECT_TRUE (out.str().empty()) << out.str();

        // Nothing written, not even a hidden temporary file; the input untouched.
        EXPECT_EQ (filesInFolder (folder), before);
        EXPECT_TRUE (! file ("out").exists() || filesInFolder (file ("out")).isEmpty());
        juce::MemoryBlock goodAfter;
        file ("good.wav").loadFileAsData (goodAfter);
        EXPECT_TRUE (goodAfter == goodBefore);
        // The output folder is removed so the next case starts without it.
        file ("out").deleteRecursively();
    }
}

//==============================================================================
TEST_F (RenderCommandTest, BatchRendersEveryInputIntoTheOutputFolder)
{
    struct Input { const char* name; int channels; double sampleRate; int bits; bool aiff; int expectedBits; };
    // A WAV at 16 bits, an AIFF at 24 bits and a float WAV. Each output must keep the input's bit
    // depth.
    const Input inputs[] = {
        { "mono-16.wav", 1, 44100.0, 16, false, 16 },
        { "stereo-24.aif", 2, 48000.0, 24, true, 24 },
        { "stereo-float.wav", 2, 96000.0, 32, false, 32 },
    };

    juce::StringArray arguments;
    for (const auto& input : inputs)
    {
        const auto audio = makeMusic (input.channels, input.sampleRate, 0.75);
        if (input.aiff)
            writeAiff (file (input.name), audio, input.sampleRate, input.bits);
        else
            writeWav (file (input.name), audio, input.sampleRate, input.bits);
        arguments.add (input.name);
    }
    // The nested "rendered/batch" does not exist yet and must be created, unlike the folder of an
    // -o path ("output folder missing" above).
    arguments.addArray ({ "--out-dir", "rendered/batch", "--report", "report.json", "--snapshot", "editor.png" });

    ASSERT_EQ (run (arguments), 0) << err.str();

    const auto report = runReport (file ("report.json"));
    ASSERT_EQ (report["files"].size(), 3);
    EXPECT_EQ (report["failed"].size(), 0);

    // One stdout line per rendered file.
    const auto lines = juce::StringArray::fromLines (juce::String (out.str()).trim());
    EXPECT_EQ (lines.size(), 3);
    // A carriage return would mean a progress bar, which must not appear when output is captured.
    EXPECT_FALSE (juce::String (err.str()).containsChar ('\r')) << "no progress bar when not on a terminal";

    for (int i = 0; i < 3; ++i)
    {
        const auto& input = inputs[i];
        SCOPED_TRACE (input.name);
        const auto stem = juce::File (input.name).getFileNameWithoutExtension();
        const auto output = file ("rendered/batch/" + stem + ".wav");
        const auto rendered = readAudio (output);

        EXPECT_EQ (rendered.buffer.getNumChannels(), input.channels);
        // The output is the same length as the input: latency is compensated by default.
        EXPECT_EQ (rendered.buffer.getNumSamples(), (int) (0.75 * input.sampleRate));
        EXPECT_EQ (rendered.sampleRate, input.sampleRate);
        EXPECT_EQ (rendered.bitsPerSample, input.expectedBits);
        // An RMS above 0.05 shows the output is not silence.
        EXPECT_GT (rendered.buffer.getRMSLevel (0, 0, rendered.buffer.getNumSamples()), 0.05f);
        // Files rendered side by side finish in any order; each has its own line.
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const juce::String& line)
                                  { return line.startsWith (input.name + juce::String (" -> ") + output.getFullPathName() + ": "); }))
            << out.str();

        const auto entry = report["files"][i];
        EXPECT_EQ (entry["output"].toString(), output.getFullPathName());
        EXPECT_EQ ((double) entry["sampleRate"], input.sampleRate);
        EXPECT_EQ ((int) entry["channels"], input.channels);
        EXPECT_GE ((int) entry["latencySamples"], 0);

        // 0.75 s at 10 Hz: the readings at 0, 0.1 ... 0.7 s.
        const auto telemetry = entry["telemetry"];
        EXPECT_EQ (telemetry["timeSeconds"].size(), 8);
        EXPECT_EQ (telemetry["trackedFrequencyHz"].size(), 8);
        EXPECT_EQ (telemetry["dynamicsGainDb"].size(), 8);
        for (const auto* key : { "inputLoudnessDb", "outputLoudnessDb", "matchGainDb", "protectionFadeCount" })
            EXPECT_TRUE (entry.hasProperty (key)) << key;

        // Each input gets its own snapshot, named editor-<stem>.png.
        const auto picture = juce::ImageFileFormat::loadFrom (file ("editor-" + stem + ".png"));
        EXPECT_TRUE (picture.isValid());
    }
}

// Each file of a batch on several threads has its own plug-in instance, and the editor
// for its snapshot is still built on the message thread: nothing any file writes may
// depend on how many were rendered beside it.
TEST_F (RenderCommandTest, BatchOnSeveralThreadsWritesExactlyWhatOneAtATimeWrites)
{
    struct Input { const char* name; int channels; double sampleRate; int bits; };
    const Input inputs[] = {
        { "a.wav", 2, 48000.0, 24 }, { "b.wav", 1, 44100.0, 16 }, { "c.wav", 2, 96000.0, 32 },
        { "d.wav", 2, 44100.0, 16 }, { "e.wav", 1, 48000.0, 24 },
    };

    juce::StringArray names;
    for (const auto& input : inputs)
    {
        writeWav (file (input.name), makeMusic (input.channels, input.sampleRate, 0.6), input.sampleRate, input.bits);
        names.add (input.name);
    }

    // The job count also names the output folder, so each run lands in its own folder.
    const auto renderWith = [&] (const juce::String& jobs)
    {
        auto arguments = names;
        arguments.addArray ({ "--out-dir", jobs, "--jobs", jobs, "--depth", "10", "--snapshot", jobs + "/editor.png",
                              "--report", jobs + "/report.json" });
        return run (arguments);
    };

    // The one-job render is the baseline the other runs must match.
    ASSERT_EQ (renderWith ("1"), 0) << err.str();
    const auto serialReport = runReport (file ("1/report.json"));

    for (const auto* jobs : { "2", "4" })
    {
        SCOPED_TRACE (juce::String ("--jobs ") + jobs);
        ASSERT_EQ (renderWith (jobs), 0) << err.str();

        for (const auto& name : names)
        {
            const auto stem = juce::File (name).getFileNameWithoutExtension();
            for (const auto& written : { stem + ".wav", "editor-" + stem + ".png" })
            {
                juce::MemoryBlock serial, parallel;
                ASSERT_TRUE (file ("1/" + written).loadFileAsData (serial)) << written;
                ASSERT_TRUE (file (juce::String (jobs) + "/" + written).loadFileAsData (parallel)) << written;
                EXPECT_GT (serial.getSize(), 0u);
                EXPECT_TRUE (serial == parallel) << written;
            }
        }

        // The report keeps the input order, and every reading in it is the serial one.
        const auto report = runReport (file (juce::String (jobs) + "/report.json"));
        ASSERT_EQ (report["files"].size(), names.size());
        for (int i = 0; i < names.size(); ++i)
        {
            // Clones are edited, so the serial report is not changed between loop passes.
            auto serialEntry = serialReport["files"][i].clone();
            auto entry = report["files"][i].clone();
            // Report entries follow input order, however the files finished.
            EXPECT_EQ (entry["input"].toString(), file (names[i]).getFullPathName());
            for (auto* object : { serialEntry.getDynamicObject(), entry.getDynamicObject() })
                object->removeProperty ("output");
            EXPECT_EQ (juce::JSON::toString (entry), juce::JSON::toString (serialEntry)) << names[i];
        }
    }
}

// A batch goes on past a file that cannot be rendered: that file gets its own error, the
// others their outputs, and the exit code still says that not everything succeeded.
TEST_F (RenderCommandTest, AFailingFileInABatchFailsAloneWhileTheOthersRender)
{
    const auto music = makeMusic (2, 48000.0, 0.5);
    writeWav (file ("first.wav"), music, 48000.0, 24);
    writeWav (file ("last.wav"), music, 48000.0, 16);
    writeWav (file ("cut.wav"), music, 48000.0, 24);
    {
        juce::MemoryBlock whole;
        file ("cut.wav").loadFileAsData (whole);
        file ("cut.wav").replaceWithData (whole.getData(), whole.getSize() / 2);
    }

    for (const auto* jobs : { "1", "3" })
    {
        SCOPED_TRACE (juce::String ("--jobs ") + jobs);
        // The output folder is cleared so the listing shows only this run's files.
        file ("out").deleteRecursively();

        // Two of four inputs fail, so the exit code is 1 even though the others render.
        EXPECT_EQ (run ({ "first.wav", "cut.wav", "missing.wav", "last.wav", "--out-dir", "out", "--jobs", jobs,
                          "--report", "report.json" }), 1);

        EXPECT_EQ (filesInFolder (file ("out")), juce::StringArray ({ "first.wav", "last.wav" }));
        for (const auto* name : { "first.wav", "last.wav" })
            EXPECT_EQ (readAudio (file (juce::String ("out/") + name)).buffer.getNumSamples(), music.getNumSamples()) << name;

        // Progress lines may come between them on a slow machine; the errors are what counts.
        auto errors = juce::StringArray::fromLines (juce::String (err.str()).trim());
        // Lines without the tool's prefix, such as progress, are dropped.
        errors.strings.removeIf ([] (const juce::String& line) { return ! line.startsWith ("sorvendal-render: "); });
        ASSERT_EQ (errors.size(), 3) << err.str();
        EXPECT_TRUE (errors[0].startsWith ("sorvendal-render: " + file ("cut.wav").getFullPathName() + ": is truncated")) << errors[0];
        EXPECT_TRUE (errors[1].startsWith ("sorvendal-render: " + file ("missing.wav").getFullPathName() + ": no such file")) << errors[1];
        // The summary counts the failures and names them in input order.
        EXPECT_EQ (errors[2], "sorvendal-render: 2 of 4 files failed: cut.wav, missing.wav");
        // One stdout line for each of the two successful files.
        EXPECT_EQ (juce::StringArray::fromLines (juce::String (out.str()).trim()).size(), 2) << out.str();

        const auto report = runReport (file ("report.json"));
        ASSERT_EQ (report["files"].size(), 2);
        EXPECT_EQ (report["files"][0]["input"].toString(), file ("first.wav").getFullPathName());
        EXPECT_EQ (report["files"][1]["input"].toString(), file ("last.wav").getFullPathName());
        ASSERT_EQ (report["failed"].size(), 2);
        EXPECT_EQ (report["failed"][0]["input"].toString(), file ("cut.wav").getFullPathName());
        EXPECT_TRUE (report["failed"][1]["error"].toString().contains ("no such file"));
    }
}

TEST_F (RenderCommandTest, ParameterOptionsReachThePluginAndChangeTheSound)
{
    const auto input = makeMusic (2, 48000.0, 1.5);
    writeWav (file ("in.wav"), input, 48000.0, 32);

    // Depth and enrichment at 0 against their maximums, with Q near the bottom of its range.
    ASSERT_EQ (run ({ "in.wav", "-o", "gentle.wav", "--depth", "0", "--enrichment", "0", "--report", "gentle.json" }), 0) << err.str();
    ASSERT_EQ (run ({ "in.wav", "-o", "strong.wav", "--depth=18", "--q", "36.5", "--enrichment", "100", "--report", "strong.json" }), 0) << err.str();

    const auto parameters = runReport (file ("strong.json"))["files"][0]["parameters"];
    EXPECT_EQ ((double) parameters["depthDb"], 18.0);
    EXPECT_EQ ((double) parameters["q"], 36.5);
    EXPECT_EQ ((double) parameters["enrichmentPercent"], 100.0);
    EXPECT_FALSE ((bool) parameters["bypass"]);
    // Q was not given, so it keeps its default of 67.
    EXPECT_EQ ((double) runReport (file ("gentle.json"))["files"][0]["parameters"]["q"], 67.0) << "unset options keep the default";

    const auto gentle = readAudio (file ("gentle.wav"));
    const auto strong = readAudio (file ("strong.wav"));
    ASSERT_EQ (gentle.buffer.getNumSamples(), strong.buffer.getNumSamples());
    // A difference above −40 dB shows the options reached the plug-in.
    EXPECT_GT (maxDifferenceDb (gentle.buffer, 0, strong.buffer, strong.buffer.getNumSamples()), -40.0);
}

TEST_F (RenderCommandTest, PresetGivesItsValuesAndExplicitOptionsWin)
{
    writeWav (file ("in.wav"), makeMusic (2, 48000.0, 0.5), 48000.0, 32);

    // --depth comes before --preset here and still wins.
    ASSERT_EQ (run ({ "in.wav", "-o", "strong.wav", "--depth", "3", "--preset", "strong", "--report", "strong.json" }), 0) << err.str();
    const auto parameters = runReport (file ("strong.json"))["files"][0]["parameters"];
    EXPECT_EQ ((double) parameters["depthDb"], 3.0) << "an explicit option overrides the preset, before or after it";
    // Q and enrichment come from the "strong" preset.
    EXPECT_EQ ((double) parameters["q"], 45.0);
    EXPECT_EQ ((double) parameters["enrichmentPercent"], 85.0);

    EXPECT_NE (run ({ "in.wav", "-o", "x.wav", "--preset", "Loud" }), 0);
    EXPECT_TRUE (err.str().find ("unknown preset \"Loud\"") != std::string::npos) << err.str();
    // The error names the known presets in quotes.
    EXPECT_TRUE (err.str().find ("\"Sub-heavy 808\"") != std::string::npos) << "the error lists the presets: " << err.str();
}

TEST_F (RenderCommandTest, KeyFileDrivesTheDipsAndTheReportNamesIt)
{
    const auto music = makeMusic (2, 48000.0, 2.0);
    writeWav (file ("music.wav"), music, 48000.0, 24);

    // A key identical to the input gives what no key gives: the plug-in hears its own note either way.
    ASSERT_EQ (run ({ "music.wav", "-o", "plain.wav", "--depth", "9" }), 0) << err.str();
    ASSERT_EQ (run ({ "music.wav", "-o", "self.wav", "--depth", "9", "--key", "music.wav", "--report", "self.json" }), 0) << err.str();
    // Exactly −400 dB is the floor of maxDifferenceDb, so the two renders are identical sample for
    // sample.
    EXPECT_EQ (maxDifferenceDb (readAudio (file ("plain.wav")).buffer, 0, readAudio (file ("self.wav")).buffer, music.getNumSamples()), -400.0);
    EXPECT_EQ (runReport (file ("self.json"))["files"][0]["key"].toString(), file ("music.wav").getFullPathName());

    // A shorter mono key at another note, padded with silence: the output is the input's length and differs.
    juce::AudioBuffer<float> key (1, 48000);
    // A one-second 41 Hz mono key, half as long as the two-second music.
    for (int i = 0; i < key.getNumSamples(); ++i)
        key.setSample (0, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 41.0 * i / 48000.0));
    writeWav (file ("key.wav"), key, 48000.0, 16);

    ASSERT_EQ (run ({ "music.wav", "-o", "keyed.wav", "--depth", "9", "--key", "key.wav", "--report", "keyed.json" }), 0) << err.str();
    const auto keyed = readAudio (file ("keyed.wav")).buffer;
    EXPECT_EQ (keyed.getNumSamples(), music.getNumSamples());
    EXPECT_EQ (keyed.getNumChannels(), 2);
    EXPECT_GT (maxDifferenceDb (readAudio (file ("plain.wav")).buffer, 0, keyed, music.getNumSamples()), -60.0);
    EXPECT_EQ (runReport (file ("keyed.json"))["files"][0]["key"].toString(), file ("key.wav").getFullPathName());
    EXPECT_TRUE (runReport (file ("self.json"))["files"][0]["parameters"].isObject());

    ASSERT_EQ (run ({ "music.wav", "-o", "nokey.wav", "--report", "nokey.json" }), 0) << err.str();
    // Without --key the report has no key property at all.
    EXPECT_TRUE (runReport (file ("nokey.json"))["files"][0]["key"].isVoid());
}

TEST_F (RenderCommandTest, DeltaWritesTheProcessedMinusTheInput)
{
    const auto input = makeMusic (2, 48000.0, 1.0);
    writeWav (file ("in.wav"), input, 48000.0, 32);

    ASSERT_EQ (run ({ "in.wav", "-o", "normal.wav" }), 0) << err.str();
    ASSERT_EQ (run ({ "in.wav", "-o", "delta.wav", "--delta", "--report", "delta.json" }), 0) << err.str();
    EXPECT_TRUE ((bool) runReport (file ("delta.json"))["files"][0]["parameters"]["delta"]);

    const auto normal = readAudio (file ("normal.wav"));
    const auto delta = readAudio (file ("delta.wav"));
    ASSERT_EQ (normal.buffer.getNumSamples(), delta.buffer.getNumSamples());

    // Past the 20 ms fade-in, delta plus the input is the normal render.
    juce::AudioBuffer<float> sum (delta.buffer);
    for (int channel = 0; channel < 2; ++channel)
        sum.addFrom (channel, 0, input, channel, 0, input.getNumSamples());
    // 4800 samples at 48 kHz is 100 ms, well past the 20 ms fade-in.
    const int settled = 4800;
    float worst = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = settled; i < sum.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (sum.getSample (channel, i) - normal.buffer.getSample (channel, i)));
    // 1e-5 is −100 dB.
    EXPECT_LT (worst, 1e-5f) << "-100 dB";
}

TEST_F (RenderCommandTest, BitsOptionOverridesTheInputFormat)
{
    writeWav (file ("in.wav"), makeMusic (1, 48000.0, 0.3), 48000.0, 32);

    // Float output is requested as "32f"; a plain "32" is refused (the "bits unknown" case above).
    for (const auto& [option, bits] : { std::pair { "16", 16 }, std::pair { "24", 24 }, std::pair { "32f", 32 } })
    {
        ASSERT_EQ (run ({ "in.wav", "-o", "out.wav", "--bits", option, "--quiet" }), 0) << err.str();
        EXPECT_EQ (readAudio (file ("out.wav")).bitsPerSample, bits);
        // With --quiet a successful run prints nothing to either stream.
        EXPECT_TRUE (out.str().empty() && err.str().empty()) << "--quiet prints nothing on success";
    }
}

TEST_F (RenderCommandTest, DemoWritesDryAndProcessedFilesReportAndSnapshot)
{
    ASSERT_EQ (run ({ "--demo", "--out-dir", "demo", "--report", "demo/report.json", "--snapshot", "demo/editor.png" }), 0) << err.str();

    const auto dry = readAudio (file ("demo/demo-dry.wav"));
    const auto processed = readAudio (file ("demo/demo-processed.wav"));

    ASSERT_EQ (dry.buffer.getNumChannels(), 2);
    EXPECT_EQ (dry.sampleRate, 48000.0);
    // The demo is 20 seconds at 48 kHz.
    EXPECT_EQ (dry.buffer.getNumSamples(), 20 * 48000);
    EXPECT_EQ (processed.buffer.getNumSamples(), dry.buffer.getNumSamples());
    // The dry channel 0 peaks at −6 dBFS, within 0.1 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (dry.buffer.getMagnitude (0, dry.buffer.getNumSamples())), -6.0f, 0.1f);

    // The channels differ: the demo really is stereo.
    float sideEnergy = 0.0f;
    for (int i = 0; i < dry.buffer.getNumSamples(); ++i)
        sideEnergy += std::abs (dry.buffer.getSample (0, i) - dry.buffer.getSample (1, i));
    // The mean absolute difference between left and right must exceed 0.001.
    EXPECT_GT (sideEnergy / (float) dry.buffer.getNumSamples(), 1.0e-3f);

    const auto report = runReport (file ("demo/report.json"));
    EXPECT_EQ (report["files"].size(), 1);
    // Twenty seconds at ten readings a second, counting both ends, is 201 readings.
    EXPECT_EQ (report["files"][0]["telemetry"]["timeSeconds"].size(), 201);

    const auto picture = juce::ImageFileFormat::loadFrom (file ("demo/editor.png"));
    ASSERT_TRUE (picture.isValid());
    EXPECT_GE (picture.getWidth(), 650);
    EXPECT_GE (picture.getHeight(), 240);
}

TEST_F (RenderCommandTest, HelpListsEveryOptionWithTheParameterRanges)
{
    EXPECT_EQ (run ({ "--help" }), 0);
    const auto usage = juce::String (out.str());

    for (const auto* option : { "--depth", "--q", "--enrichment", "--bypass", "--key", "--block-size", "--bits", "--jobs", "--keep-latency",
                                "--report", "--snapshot", "--quiet", "--demo", "--out-dir", "-o" })
        EXPECT_TRUE (usage.contains (option)) << option;

    // The help shows Depth's range in the same "0.0dB" form as the parameter's own text.
    EXPECT_TRUE (usage.contains ("Anti-masking, 0.0dB to 18.0dB (default")) << usage;
}
