/*
 * A WAV file is written to a hidden temporary file next to the destination and renamed over it
 * only after it has been checked. open() checks the path, creates the temporary file and attaches
 * a WAV writer to it. write() appends audio and counts the samples. commit() closes the writer,
 * reads the file back against the recorded rate, channel count and sample count, and then replaces
 * the destination. The calls must come in that order, and a writer dropped before commit() leaves
 * the destination as it was.
 */
#include "AtomicWavWriter.h"

#include "AtomicFileWrite.h"

AtomicWavWriter::AtomicWavWriter (const juce::File& destinationFile)
    : destination (destinationFile)
{
}

AtomicWavWriter::~AtomicWavWriter()
{
    // Closes the stream before the temporary file deletes itself.
    writer.reset();
}

// Every error message starts with the destination's full path, so one line tells which file
// failed.
juce::Result AtomicWavWriter::fail (const juce::String& problem) const
{
    return juce::Result::fail (destination.getFullPathName() + ": " + problem);
}

// With sameAsInput, 8-bit or 16-bit integer input gives 16, 20-bit or 24-bit gives 24, and 32-bit
// integer or any float input gives 32.
int AtomicWavWriter::chooseBitsPerSample (OutputBits requested, int inputBits, bool inputIsFloat)
{
    switch (requested)
    {
        case OutputBits::int16:   return 16;
        case OutputBits::int24:   return 24;
        case OutputBits::float32: return 32;
        case OutputBits::sameAsInput: break;
    }

    // 32-bit integer input has no 32-bit integer WAV writer here: float keeps all its resolution.
    if (inputIsFloat || inputBits > 24)
        return 32;

    return inputBits > 16 ? 24 : 16;
}

juce::Result AtomicWavWriter::open (double sampleRate, int numChannels, int bitsPerSample)
{
    // The path is checked before any temporary file exists, so a bad destination is reported
    // without leaving a file behind.
    if (auto writable = checkWritableDestination (destination); writable.failed())
        return writable;

    temporary = std::make_unique<juce::TemporaryFile> (destination, juce::TemporaryFile::useHiddenFile);

    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (stream->failedToOpen())
        return fail ("cannot write (" + stream->getStatus().getErrorMessage() + ")");

    juce::WavAudioFormat wav;
    // On failure the writer does not take the stream, so the unique_ptr still frees it when this
    // function returns.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write a " + juce::String (bitsPerSample) + "-bit WAV file");

    stream.release(); // now owned by the writer
    writtenSampleRate = sampleRate;
    writtenChannels = numChannels;
    // samplesWritten starts again at zero, so commit() compares only against what went into this
    // file.
    samplesWritten = 0;
    return juce::Result::ok();
}

juce::Result AtomicWavWriter::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    jassert (writer != nullptr);

    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
        return fail ("writing failed (is the disk full?)");

    samplesWritten += numSamples;
    return juce::Result::ok();
}

// Must follow a successful open(). A failed check returns before the rename, which leaves the
// destination as it was.
juce::Result AtomicWavWriter::commit()
{
    jassert (writer != nullptr);

    // The writer completes the header when it is destroyed, and reports nothing then:
    // reading the file back is the only way to know it is whole.
    writer.reset();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (temporary->getFile().createInputStream().release(), true));

    // The file size check is a lower bound on the data: 48000 samples × 2 channels × 24 bits / 8
    // means at least 288000 bytes.
    if (check == nullptr || check->lengthInSamples != samplesWritten || (int) check->numChannels != writtenChannels
        || check->sampleRate != writtenSampleRate
        || temporary->getFile().getSize() < samplesWritten * writtenChannels * (juce::int64) check->bitsPerSample / 8)
        return fail ("writing failed (is the disk full?)");

    // The reader owns the stream on the temporary file, so it is closed here before that file is
    // renamed.
    check.reset();

    if (! temporary->overwriteTargetFileWithTemporary())
        return fail ("cannot be replaced");

    return juce::Result::ok();
}
