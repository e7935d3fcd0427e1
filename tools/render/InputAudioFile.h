#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

class ShortReadDetector;

/** A WAV or AIFF input opened and checked before anything is rendered from it. */
class InputAudioFile
{
public:
    static constexpr double minimumSampleRate = 44100.0;
    static constexpr double maximumSampleRate = 192000.0;

    InputAudioFile();
    ~InputAudioFile();

    /** Opens the file and checks everything the renderer needs, the last sample included,
        so a truncated file is refused before any output exists. Fails with a one-line message. */
    juce::Result open (const juce::File& file);

    /** Reads numSamples from position into the first samples of buffer. */
    juce::Result read (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position);

    const juce::File& getFile() const noexcept { return file; }
    double getSampleRate() const noexcept;
    int getNumChannels() const noexcept;
    juce::int64 getLengthInSamples() const noexcept;
    int getBitsPerSample() const noexcept;
    bool isFloatingPoint() const noexcept;
    juce::String getFormatName() const;

private:
    juce::Result fail (const juce::String& problem) const;

    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    ShortReadDetector* detector = nullptr; // owned by the reader

    JUCE_DECLARE_NON_COPYABLE (InputAudioFile)
};
