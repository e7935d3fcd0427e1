#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Streams a WAV file into a hidden temporary file beside its destination and renames it
    into place only once it is complete and reads back whole. Until commit() the
    destination is untouched; a writer destroyed without commit() leaves nothing behind. */
class AtomicWavWriter
{
public:
    explicit AtomicWavWriter (const juce::File& destination);
    ~AtomicWavWriter();

    /** bitsPerSample is 16, 24 or 32 (32 is stored as float). */
    juce::Result open (double sampleRate, int numChannels, int bitsPerSample);
    juce::Result write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    juce::Result commit();

    /** The stored bit depth for a requested format and the input's own format. */
    static int chooseBitsPerSample (OutputBits requested, int inputBits, bool inputIsFloat);

private:
    juce::Result fail (const juce::String& problem) const;

    juce::File destination;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    double writtenSampleRate = 0.0;
    int writtenChannels = 0;
    juce::int64 samplesWritten = 0;

    JUCE_DECLARE_NON_COPYABLE (AtomicWavWriter)
};
