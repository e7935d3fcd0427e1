/*
 * Drives one instance through a single working buffer sized to the capacity. play fills the buffer
 * from a TestSignal in caller-chosen lengths. processFilled passes a view of its first numSamples
 * to processBlock, checks the output with OutputInspector and adds squares to the meter. Between
 * blocks it carries samplesDone, a sticky failed flag, the position of the last out-of-range input
 * and the meter window.
 */
#include "BlockStream.h"

#include "OutputInspector.h"
#include "TestSignal.h"
#include "ValidationLog.h"

BlockStream::BlockStream (juce::AudioPluginInstance& i, int c, int capacity, ValidationLog& l, juce::String ctx)
    : instance (i), channels (c), log (l), context (std::move (ctx)), buffer (c, juce::jmax (1, capacity))
{
    buffer.clear();

    // Twice the latency covers the delayed paths and the linear-phase filters' tails.
    ceilingHoldoff = 2 * (juce::int64) instance.getLatencySamples() + 8192;
}

bool BlockStream::processFilled (int numSamples, bool checkCeiling)
{
    if (failed)
        return false;

    jassert (numSamples <= buffer.getNumSamples());

    // The host hands the plug-in a buffer of exactly the block's length.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, numSamples);
    instance.processBlock (block, midi);
    midi.clear();

    log.countBlocks (1);
    log.countSamples (numSamples);

    // A block with unchecked input marks its end as the latest out-of-range input, restarting the
    // holdoff.
    if (! checkCeiling)
        lastInputBeyondFullScale = samplesDone + numSamples;

    // The default of min/2 lets adding the holdoff avoid overflow, so the ceiling applies from the
    // first block. followsInputBeyondFullScale delays it by the holdoff from the start.
    const auto ceilingApplies = checkCeiling && samplesDone >= lastInputBeyondFullScale + ceilingHoldoff;
    const auto fault = OutputInspector::findFault (block, channels, numSamples, ceilingApplies);

    if (fault.isNotEmpty())
    {
        log.fail (context + ": " + fault + " of a " + juce::String (numSamples) + "-sample block, "
                  + juce::String (samplesDone + 1) + " samples into the stream");
        failed = true;
        return false;
    }

    // The metering start inside the block is meterStart − samplesDone, clamped. With meterStart
    // 11025, 10752 samples done and a 512-sample block, metering begins at sample 273. The default
    // maximum clamps to numSamples, so nothing is metered.
    for (int s = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, meterStart - samplesDone); s < numSamples; ++s)
    {
        for (int channel = 0; channel < channels; ++channel)
            meterSum += (double) block.getSample (channel, s) * block.getSample (channel, s);

        meterCount += channels;
    }

    samplesDone += numSamples;
    return true;
}

bool BlockStream::play (TestSignal& signal, juce::int64 numSamples, const std::function<int()>& nextLength,
                        const std::function<void (juce::int64)>& beforeBlock)
{
    for (juce::int64 done = 0; done < numSamples;)
    {
        // One nextLength call per block, bounded by the buffer's capacity and by what remains.
        const auto length = (int) juce::jmin ((juce::int64) juce::jmin (nextLength(), buffer.getNumSamples()), numSamples - done);

        if (beforeBlock)
            beforeBlock (done);

        signal.fill (buffer, channels, length);

        if (! processFilled (length, true))
            return false;

        done += length;
    }

    return true;
}

double BlockStream::getMeasuredLevelDb() const
{
    if (meterCount == 0)
        return -200.0;

    // Mean square to dB. The 1e-21 floor keeps silence at −210 dB instead of −infinity; no metered
    // samples gives −200.
    return 10.0 * std::log10 (juce::jmax (1.0e-21, meterSum / (double) meterCount));
}
