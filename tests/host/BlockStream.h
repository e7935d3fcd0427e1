#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <limits>

class ValidationLog;
class TestSignal;

/** Plays audio through one hosted instance block by block, checks every output block
    and counts what it did. The first fault ends the stream: what follows a broken
    block only repeats it. */
class BlockStream
{
public:
    BlockStream (juce::AudioPluginInstance& instance, int channels, int capacity,
                 ValidationLog& log, juce::String context);

    /** Processes the first numSamples of the working buffer in place, after the caller
        filled it through getBuffer(). Returns false (and logs) on a bad output block. */
    bool processFilled (int numSamples, bool checkCeiling);

    /** numSamples of the test signal in blocks of the lengths nextLength() picks;
        beforeBlock (samples done so far) may automate. */
    bool play (TestSignal& signal, juce::int64 numSamples, const std::function<int()>& nextLength,
               const std::function<void (juce::int64)>& beforeBlock = {});

    juce::AudioBuffer<float>& getBuffer() noexcept   { return buffer; }
    juce::int64 getSamplesDone() const noexcept      { return samplesDone; }

    /** Output level (dBFS RMS over all channels) since the last reset of the meter. */
    double getMeasuredLevelDb() const;
    /** Meters the output from this stream position on (it also resets the meter). */
    void meterFrom (juce::int64 position)            { meterStart = position; meterSum = 0.0; meterCount = 0; }

    bool hasFailed() const noexcept                  { return failed; }

    /** The ceiling holds for output of in-range input. Input beyond full scale still
        comes out through the plug-in's delays and filters for a while after it ended:
        call this when the stream starts right after such input. */
    void followsInputBeyondFullScale()               { lastInputBeyondFullScale = 0; }

private:
    juce::AudioPluginInstance& instance;
    int channels;
    ValidationLog& log;
    juce::String context;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 samplesDone = 0;
    double meterSum = 0.0;
    juce::int64 meterCount = 0;
    juce::int64 meterStart = std::numeric_limits<juce::int64>::max();
    juce::int64 lastInputBeyondFullScale = std::numeric_limits<juce::int64>::min() / 2;
    juce::int64 ceilingHoldoff = 0;
    bool failed = false;
};
