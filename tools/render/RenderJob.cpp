#include "RenderJob.h"

#include "AtomicWavWriter.h"
#include "EditorSnapshotSession.h"
#include "PluginSettings.h"
#include "processor/OfflinePriming.h"

RenderJob::RenderJob (Settings jobSettings)
    : settings (std::move (jobSettings))
{
}

juce::Result RenderJob::render (InputAudioFile& input, const juce::File& output, RenderResult& result,
                                const ProgressCallback& progress)
{
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto sampleRate = input.getSampleRate();
    const auto numChannels = input.getNumChannels();
    const auto inputLength = input.getLengthInSamples();
    const auto blockSize = settings.blockSize;

    auto processor = std::make_unique<SorvendalAudioProcessor>();
    PluginSettings::apply (settings.parameterValues, *processor);

    if (! primeForOfflineRendering (*processor, sampleRate, blockSize, numChannels))
        return juce::Result::fail (input.getFile().getFullPathName() + ": the plug-in could not be prepared for "
                                   + juce::String (sampleRate) + " Hz, " + juce::String (numChannels) + " channel(s)");

    const auto latency = processor->getLatencySamples();

    // The tail is flushed through in both modes; compensation drops the delay in front.
    const auto samplesToProcess = inputLength + latency;
    const auto firstOutputSample = settings.keepLatency ? juce::int64 { 0 } : (juce::int64) latency;
    const auto outputLength = settings.keepLatency ? inputLength + latency : inputLength;

    result = {};
    result.input = input.getFile();
    result.output = output;
    result.sampleRate = sampleRate;
    result.numChannels = numChannels;
    result.inputLengthSamples = inputLength;
    result.outputLengthSamples = outputLength;
    result.blockSize = blockSize;
    result.latencySamples = latency;
    result.latencyCompensated = ! settings.keepLatency;
    result.parameterValues = PluginSettings::readBack (*processor);
    result.telemetry = TelemetrySeries (sampleRate);
    result.outputBitsPerSample = AtomicWavWriter::chooseBitsPerSample (settings.bits, input.getBitsPerSample(),
                                                                       input.isFloatingPoint());

    AtomicWavWriter writer (output);
    if (auto opened = writer.open (sampleRate, numChannels, result.outputBitsPerSample); opened.failed())
        return opened;

    // Declared after the processor, so the editor goes first, as in a host.
    std::unique_ptr<EditorSnapshotSession> editor;
    const auto trailStart = juce::jmax (juce::int64 { 0 }, inputLength - (juce::int64) (snapshotTrailSeconds * sampleRate));
    const auto ticksApart = juce::jmax (juce::int64 { 1 }, (juce::int64) (snapshotTrailSeconds * sampleRate) / snapshotTicks);
    auto nextTick = trailStart;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    // Always whole blocks, as a host sends them: the end of the input is padded with silence.
    for (juce::int64 position = 0; position < samplesToProcess; position += blockSize)
    {
        const auto blockEnd = position + blockSize;
        const auto inputSamples = (int) juce::jlimit (juce::int64 { 0 }, (juce::int64) blockSize, inputLength - position);

        buffer.clear();
        if (inputSamples > 0)
        {
            if (auto read = input.read (buffer, inputSamples, position); read.failed())
                return read;

            result.inputLevels.add (buffer, 0, inputSamples);
        }

        processor->processBlock (buffer, midi);

        if (position < inputLength)
            result.telemetry.capture (*processor, juce::jmin (blockEnd, inputLength));

        if (settings.takeSnapshot && position < inputLength)
        {
            if (editor == nullptr && blockEnd >= trailStart)
                editor = std::make_unique<EditorSnapshotSession> (*processor);

            for (; editor != nullptr && nextTick <= juce::jmin (blockEnd, inputLength); nextTick += ticksApart)
                editor->poll();

            if (blockEnd >= inputLength)
            {
                result.snapshot = editor->capture();
                editor.reset();
            }
        }

        const auto from = juce::jmax (position, firstOutputSample);
        const auto to = juce::jmin (blockEnd, firstOutputSample + outputLength);

        if (to > from)
        {
            const auto offset = (int) (from - position);
            const auto count = (int) (to - from);
            result.outputLevels.add (buffer, offset, count);

            if (auto written = writer.write (buffer, offset, count); written.failed())
                return written;
        }

        if (progress)
            progress ((double) juce::jmin (blockEnd, samplesToProcess) / (double) samplesToProcess);
    }

    result.inputLoudnessDb = processor->getInputLoudnessAligned();
    result.outputLoudnessDb = processor->getOutputLoudness();
    result.matchGainDb = processor->getMatchGainDb();
    result.protectionFadeCount = processor->getProtectionFadeCount();

    if (auto committed = writer.commit(); committed.failed())
        return committed;

    result.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    return juce::Result::ok();
}
