/*
 * Renders one input through a freshly made processor into an AtomicWavWriter, block by block,
 * filling a RenderResult along the way. render opens the optional key, applies the parameter
 * values, prepares the processor and opens the writer. It then feeds blocks through processBlock
 * via processUntil, optionally pausing near the end to render the editor snapshot. It commits only
 * once every block has succeeded. A Pass holds one render's state: read position, output window
 * and first failure. That lets render stay const and keep each render's state apart.
 */
#include "RenderJob.h"

#include "AtomicWavWriter.h"
#include "PluginSettings.h"
#include "processor/OfflinePriming.h"
#include "ui/EditorSnapshot.h"

RenderJob::RenderJob (Settings jobSettings)
    : settings (std::move (jobSettings))
{
}

juce::Result RenderJob::openKey (const juce::File& keyFile, const InputAudioFile& input, InputAudioFile& key)
{
    // The key's own message gains a leading "key ", so a missing key reads as "key" followed by
    // its path and the reason.
    if (auto opened = key.open (keyFile); opened.failed())
        return juce::Result::fail ("key " + opened.getErrorMessage());

    // Rates must match exactly. Channel counts may differ, since the key's channels are passed
    // after the input's.
    if (key.getSampleRate() != input.getSampleRate())
        return juce::Result::fail (input.getFile().getFullPathName() + ": its rate of " + juce::String (input.getSampleRate())
                                   + " Hz differs from the key's (" + juce::String (key.getSampleRate()) + " Hz, "
                                   + keyFile.getFullPathName() + "); resample one of them");

    return juce::Result::ok();
}

juce::Result RenderJob::render (InputAudioFile& input, const juce::File& output, RenderResult& result,
                                const ProgressCallback& progress, const MainThreadCall& onMainThread) const
{
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto sampleRate = input.getSampleRate();
    const auto numChannels = input.getNumChannels();
    const auto inputLength = input.getLengthInSamples();

    // The key is opened (and read to its end) by every render, so renders on several threads
    // share nothing.
    std::unique_ptr<InputAudioFile> key;
    if (settings.keyFile != juce::File())
    {
        key = std::make_unique<InputAudioFile>();
        if (auto opened = openKey (settings.keyFile, input, *key); opened.failed())
            return opened;
    }

    const int keyChannels = key != nullptr ? key->getNumChannels() : 0;

    // A new processor is made per render, so no parameter or meter state carries over from another
    // file.
    auto processor = std::make_unique<SorvendalAudioProcessor>();
    PluginSettings::apply (settings.parameterValues, *processor);

    if (! layOutAndPrepare (*processor, sampleRate, settings.blockSize, numChannels, keyChannels))
        return juce::Result::fail (input.getFile().getFullPathName() + ": the plug-in could not be prepared for "
                                   + juce::String (sampleRate) + " Hz, " + juce::String (numChannels) + " channel(s)");

    const auto latency = processor->getLatencySamples();

    // The result is cleared only after the key and processor are ready, so an earlier failure
    // returns without touching it.
    result = {};
    result.input = input.getFile();
    result.output = output;
    result.key = settings.keyFile;
    result.sampleRate = sampleRate;
    result.numChannels = numChannels;
    result.inputLengthSamples = inputLength;
    // Example: a 48000-sample input with 512 samples of latency writes 48512 samples when the
    // latency is kept. When it is compensated, it writes 48000 samples, starting at processed
    // sample 512.
    result.outputLengthSamples = settings.keepLatency ? inputLength + latency : inputLength;
    result.blockSize = settings.blockSize;
    result.latencySamples = latency;
    result.latencyCompensated = ! settings.keepLatency;
    // Values are read back after apply, so the result records what is in effect, defaults
    // included.
    result.parameterValues = PluginSettings::readBack (*processor);
    result.telemetry = TelemetrySeries (sampleRate);
    result.outputBitsPerSample = AtomicWavWriter::chooseBitsPerSample (settings.bits, input.getBitsPerSample(),
                                                                       input.isFloatingPoint());

    AtomicWavWriter writer (output);
    if (auto opened = writer.open (sampleRate, numChannels, result.outputBitsPerSample); opened.failed())
        return opened;

    // The tail is flushed through in both modes; compensation drops the delay in front.
    Pass pass { input, key.get(), *processor, writer, result, progress,
                juce::AudioBuffer<float> (numChannels + keyChannels, settings.blockSize),
                juce::AudioBuffer<float> (juce::jmax (1, keyChannels), settings.blockSize) };
    // Both modes process latency extra samples so the delayed tail comes out; in the example above
    // that is 48512 samples either way.
    pass.samplesToProcess = inputLength + latency;
    // Compensation skips the first latency samples of output rather than shifting the input.
    pass.firstOutputSample = settings.keepLatency ? 0 : latency;
    pass.outputLength = result.outputLengthSamples;

    if (settings.takeSnapshot)
    {
        // The editor opens shortly before the end of the input and each of its ticks lets
        // 20 ms more audio through, so its trail is the end of the file as it sounded.
        const auto tickSamples = juce::jmax (juce::int64 { 1 }, (juce::int64) std::llround (snapshotTickSeconds * sampleRate));
        // ticks never exceeds what fits in the input, rounded up. With 960-sample ticks and a
        // 2000-sample input it is 3, so trailStart is -880. Nothing is then processed before the
        // editor opens, and the ticks run from position 0.
        const auto ticks = (int) juce::jmin ((juce::int64) snapshotTicks, (inputLength + tickSamples - 1) / tickSamples);
        const auto trailStart = inputLength - ticks * tickSamples;

        processUntil (pass, trailStart);

        const auto watchTheEnd = [&]
        {
            int tick = 0;
            result.snapshot = renderEditorSnapshot (*processor, ticks, [&]
                                                    { processUntil (pass, trailStart + ++tick * tickSamples); });
        };

        // The editor work goes through the supplied main-thread call when there is one, and runs
        // on this thread otherwise.
        if (onMainThread)
            onMainThread (watchTheEnd);
        else
            watchTheEnd();
    }

    // This finishes whatever the snapshot ticks left, or the whole file when no snapshot was
    // taken.
    processUntil (pass, pass.samplesToProcess);

    if (pass.status.failed())
        return pass.status;

    // These are read after the last block, so they cover the whole file and its tail.
    result.inputLoudnessDb = processor->getInputLoudnessAligned();
    result.outputLoudnessDb = processor->getOutputLoudness();
    result.matchGainDb = processor->getMatchGainDb();
    result.protectionFadeCount = processor->getProtectionFadeCount();

    // Commit is reached only when every block was read and written without failure.
    if (auto committed = writer.commit(); committed.failed())
        return committed;

    result.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    return juce::Result::ok();
}

void RenderJob::processUntil (Pass& pass, juce::int64 until)
{
    // Only whole blocks are processed, so position can pass until. With 512-sample blocks and
    // until 1000, blocks start at 0 and 512, and position ends at 1024. A failed status stops the
    // loop at once.
    while (pass.status.wasOk() && pass.position < until && pass.position < pass.samplesToProcess)
        processBlock (pass);
}

void RenderJob::processBlock (Pass& pass)
{
    auto& buffer = pass.buffer;
    const auto blockSize = buffer.getNumSamples();
    const auto inputLength = pass.input.getLengthInSamples();
    const auto position = pass.position;
    const auto blockEnd = position + blockSize;

    // Always whole blocks, as a host sends them: the end of the input is padded with silence.
    const auto inputSamples = (int) juce::jlimit (juce::int64 { 0 }, (juce::int64) blockSize, inputLength - position);

    // The input's channels (the key's, if any, follow them in `buffer`).
    juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), pass.input.getNumChannels(), blockSize);

    // This clears the key channels and any padding past the input's end alike, so a short last
    // block ends in silence.
    buffer.clear();
    if (inputSamples > 0)
    {
        pass.status = pass.input.read (main, inputSamples, position);
        if (pass.status.failed())
            return;

        // Input levels count only samples actually read, never the padding.
        pass.result.inputLevels.add (main, 0, inputSamples);
    }

    // The key rides on the channels after the input's; past its end it is silent.
    if (pass.key != nullptr)
    {
        // Clamped like the input's count, at the same positions: once a shorter key has ended this
        // is 0, and its channels stay silent.
        const auto keySamples = (int) juce::jlimit (juce::int64 { 0 }, (juce::int64) blockSize, pass.key->getLengthInSamples() - position);
        pass.keyBuffer.clear();

        if (keySamples > 0)
        {
            pass.status = pass.key->read (pass.keyBuffer, keySamples, position);
            if (pass.status.failed())
                return;
        }

        // The whole block is copied, the cleared remainder included.
        for (int c = 0; c < pass.key->getNumChannels(); ++c)
            buffer.copyFrom (pass.input.getNumChannels() + c, 0, pass.keyBuffer, c, 0, blockSize);
    }

    juce::MidiBuffer midi;
    pass.processor.processBlock (buffer, midi);

    // Telemetry stops at the input's end; a block reaching into the tail is captured with its end
    // clamped to inputLength.
    if (position < inputLength)
        pass.result.telemetry.capture (pass.processor, juce::jmin (blockEnd, inputLength));

    // Example: with 512 samples of latency compensated, 512-sample blocks and a 1000-sample input,
    // the block at 0 writes nothing. The block at 512 writes 512 samples from offset 0, and the
    // block at 1024 writes the last 488, for 1000 in all.
    const auto from = juce::jmax (position, pass.firstOutputSample);
    const auto to = juce::jmin (blockEnd, pass.firstOutputSample + pass.outputLength);

    if (to > from)
    {
        const auto offset = (int) (from - position);
        const auto count = (int) (to - from);
        pass.result.outputLevels.add (main, offset, count);
        // Only the input's channels are written, from the processed buffer. A write failure stays
        // in status for processUntil to stop on.
        pass.status = pass.writer.write (main, offset, count);
    }

    pass.position = blockEnd;

    if (pass.progress)
        pass.progress ((double) juce::jmin (blockEnd, pass.samplesToProcess) / (double) pass.samplesToProcess);
}
