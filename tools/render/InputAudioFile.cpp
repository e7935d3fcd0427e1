/*
 * Opens a WAV or AIFF file through a JUCE reader whose stream is wrapped in a ShortReadDetector.
 * It refuses the file unless it has one or two channels, a sample rate in range and at least one
 * sample. It then proves the file readable by reading its last declared sample. open must succeed
 * before read is called. read fails when the reader reports failure or when the detector reports a
 * short read. The getters answer from the current reader, and give zero or an empty value while
 * there is none.
 */
#include "InputAudioFile.h"

#include "ShortReadDetector.h"

InputAudioFile::InputAudioFile() = default;
InputAudioFile::~InputAudioFile() = default;

juce::Result InputAudioFile::fail (const juce::String& problem) const
{
    // Every message starts with the file's full path, so each error line in a batch names its own
    // file.
    return juce::Result::fail (file.getFullPathName() + ": " + problem);
}

juce::Result InputAudioFile::open (const juce::File& fileToOpen)
{
    file = fileToOpen;
    // The previous reader owns the previous detector, so the raw pointer is cleared along with it
    // rather than left pointing at freed memory.
    reader.reset();
    detector = nullptr;

    if (file.isDirectory())
        return fail ("is a folder, not an audio file");

    if (! file.existsAsFile())
        return fail ("no such file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return fail ("cannot be read (" + stream->getStatus().getErrorMessage() + ")");

    auto guarded = std::make_unique<ShortReadDetector> (std::move (stream));
    // A raw pointer is kept because ownership of the wrapped stream passes to the reader below. It
    // is stored in detector only once a reader has actually been created.
    auto* guard = guarded.get();

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    reader.reset (formats.createReaderFor (std::move (guarded)));
    if (reader == nullptr)
        return fail ("is not a readable WAV or AIFF file");

    detector = guard;
    detector->arm();

    if (reader->numChannels > 2)
        return fail ("has " + juce::String (reader->numChannels) + " channels; only mono and stereo can be rendered");

    // The range test is negated so that a NaN rate fails too, since both comparisons with NaN are
    // false.
    if (! (reader->sampleRate >= minimumSampleRate && reader->sampleRate <= maximumSampleRate))
        return fail ("its sample rate of " + juce::String (reader->sampleRate) + " Hz is not supported ("
                     + juce::String ((int) minimumSampleRate) + " to " + juce::String ((int) maximumSampleRate) + " Hz)");

    // This also keeps the read below from asking for sample position -1.
    if (reader->lengthInSamples <= 0)
        return fail ("contains no audio");

    juce::AudioBuffer<float> lastSample ((int) reader->numChannels, 1);
    // Reading the last declared sample refuses a truncated file now. A header declaring 48000
    // samples makes this read sample 47999, which fails when the data ends sooner.
    return read (lastSample, 1, reader->lengthInSamples - 1);
}

juce::Result InputAudioFile::read (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position)
{
    jassert (reader != nullptr && buffer.getNumChannels() == getNumChannels() && numSamples <= buffer.getNumSamples());

    // Either signal counts: the reader's own false return or the detector having seen a stream
    // read come up short.
    if (! reader->read (&buffer, 0, numSamples, position, true, true) || detector->sawShortRead())
        return fail ("is truncated or damaged: it ends before the " + juce::String (reader->lengthInSamples)
                     + " samples its header declares");

    return juce::Result::ok();
}

double InputAudioFile::getSampleRate() const noexcept       { return reader != nullptr ? reader->sampleRate : 0.0; }
int InputAudioFile::getNumChannels() const noexcept         { return reader != nullptr ? (int) reader->numChannels : 0; }
juce::int64 InputAudioFile::getLengthInSamples() const noexcept { return reader != nullptr ? reader->lengthInSamples : 0; }
int InputAudioFile::getBitsPerSample() const noexcept       { return reader != nullptr ? (int) reader->bitsPerSample : 0; }
bool InputAudioFile::isFloatingPoint() const noexcept       { return reader != nullptr && reader->usesFloatingPointData; }
juce::String InputAudioFile::getFormatName() const          { return reader != nullptr ? reader->getFormatName() : juce::String(); }
