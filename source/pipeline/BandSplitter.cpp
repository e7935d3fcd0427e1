#include "pipeline/BandSplitter.h"

#include "dsp/FirDesign.h"

void BandSplitter::prepare (double sampleRate, int maximumBlockSize)
{
    if (highBandBuffer.getNumChannels() != 1 || highBandBuffer.getNumSamples() != maximumBlockSize)
        highBandBuffer.setSize (1, maximumBlockSize);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, 1 };
    for (auto* filter : { &lowSplitFilter, &lowPostFilter })
        filter->prepare (spec);

    using Convolution = juce::dsp::Convolution;
    auto load = [sampleRate] (Convolution& filter, juce::AudioBuffer<float>& response)
    {
        filter.loadImpulseResponse (std::move (response), sampleRate, Convolution::Stereo::no,
                                    Convolution::Trim::no, Convolution::Normalise::no);
    };

    splitFilterDelay = designWindowedSincLowPass (340.0f, sampleRate, lowSplitIr);
    splitLength = lowSplitIr.getNumSamples();
    load (lowSplitFilter, lowSplitIr);
    splitDelay.prepare (1, splitFilterDelay);
    splitDelay.setDelay (splitFilterDelay);

    postFilterDelay = designWindowedSincLowPass (700.0f, sampleRate, lowPostIr);
    postLength = lowPostIr.getNumSamples();
    load (lowPostFilter, lowPostIr);

}

void BandSplitter::setHighBandDelay (int delaySamples)
{
    highDelay.prepare (1, delaySamples);
    highDelay.setDelay (delaySamples);
}

bool BandSplitter::areResponsesLoaded() const noexcept
{
    return lowSplitFilter.getCurrentIRSize() == splitLength && lowPostFilter.getCurrentIRSize() == postLength;
}

void BandSplitter::filterInPlace (juce::dsp::Convolution& filter, float* samples, int numSamples) noexcept
{
    float* channels[] = { samples };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void BandSplitter::split (float* mid, int numSamples) noexcept
{
    auto* high = highBandBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (high, mid, numSamples);

    filterInPlace (lowSplitFilter, mid, numSamples);
    splitDelay.process (0, high, numSamples);
    juce::FloatVectorOperations::subtract (high, mid, numSamples);
}

void BandSplitter::recombine (float* low, int numSamples) noexcept
{
    filterInPlace (lowPostFilter, low, numSamples);

    auto* high = highBandBuffer.getWritePointer (0);
    highDelay.process (0, high, numSamples);
    juce::FloatVectorOperations::add (low, high, numSamples);
}
