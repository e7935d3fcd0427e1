#pragma once

#include <juce_core/juce_core.h>

/** Passes a stream through and remembers whether a read ever came back short.

    The framework's WAV and AIFF readers fill a truncated file's missing samples with
    silence without saying so. Once the header has been parsed every read asks for
    samples the header promised, so a short read after arm() means the file ends early.
*/
class ShortReadDetector final : public juce::InputStream
{
public:
    explicit ShortReadDetector (std::unique_ptr<juce::InputStream> sourceStream);

    /** Starts watching: call once the reader has parsed the header. */
    void arm() noexcept                        { armed = true; }
    bool sawShortRead() const noexcept         { return shortRead; }

    juce::int64 getTotalLength() override      { return source->getTotalLength(); }
    bool isExhausted() override                { return source->isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override         { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    bool armed = false;
    bool shortRead = false;
};
