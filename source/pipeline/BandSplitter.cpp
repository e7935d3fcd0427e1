/*
 * Runs the mid signal's band split and its recombination, keeping the high band in a one-channel
 * buffer from split until recombine. split must come before recombine on the same block, and
 * numSamples must not exceed the prepared maximum block size, which is the high band buffer's
 * length.
 */
#include "pipeline/BandSplitter.h"

#include "dsp/FirDesign.h"

void BandSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sampleRate = spec.sampleRate;
    const int maximumBlockSize = (int) spec.maximumBlockSize;
    jassert (sampleRate > 0.0 && maximumBlockSize > 0);
    // Resizing only when the shape differs spares reallocation on repeated preparation.
    if (highBandBuffer.getNumChannels() != 1 || highBandBuffer.getNumSamples() != maximumBlockSize)
        highBandBuffer.setSize (1, maximumBlockSize);

    // The returned delay in samples also delays the high band copy, so it lines up with the
    // low-pass output.
    splitFilterDelay = designWindowedSincLowPass (340.0f, sampleRate, lowSplitIr);
    lowSplitFilter.prepare (lowSplitIr.getReadPointer (0), lowSplitIr.getNumSamples(), maximumBlockSize);
    splitDelay.prepare (1, splitFilterDelay);
    splitDelay.setDelay (splitFilterDelay);

    postFilterDelay = designWindowedSincLowPass (700.0f, sampleRate, lowPostIr);
    lowPostFilter.prepare (lowPostIr.getReadPointer (0), lowPostIr.getNumSamples(), maximumBlockSize);
}

void BandSplitter::reset() noexcept
{
    lowSplitFilter.reset();
    lowPostFilter.reset();
    splitDelay.reset();
    highDelay.reset();
}

void BandSplitter::setHighBandDelay (int delaySamples)
{
    highDelay.prepare (1, delaySamples);
    highDelay.setDelay (delaySamples);
}

void BandSplitter::split (float* mid, int numSamples) noexcept
{
    auto* high = highBandBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (high, mid, numSamples);

    // The copy above must come first: the convolver overwrites mid with the low band.
    lowSplitFilter.process (mid, numSamples);
    splitDelay.process (0, high, numSamples);
    // The high band is now the delayed mid minus the low band.
    juce::FloatVectorOperations::subtract (high, mid, numSamples);
}

void BandSplitter::recombine (float* low, int numSamples) noexcept
{
    lowPostFilter.process (low, numSamples);

    auto* high = highBandBuffer.getWritePointer (0);
    highDelay.process (0, high, numSamples);
    juce::FloatVectorOperations::add (low, high, numSamples);
}
