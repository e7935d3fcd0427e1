#include "dsp/LoudnessMeter.h"

void LoudnessMeter::prepare (int numChannels, int blockSize, double sampleRate)
{
    bins.prepare (numChannels, sampleRate, 600);

    if (workBuffer.getNumChannels() != numChannels || workBuffer.getNumSamples() != blockSize)
        workBuffer.setSize (numChannels, blockSize);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    *highPass.state = *Coefficients::makeFirstOrderHighPass (sampleRate, 60.0f);
    *highShelf.state = *Coefficients::makeHighShelf (sampleRate, 1500.0f, 0.707f, 1.585f);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
    highPass.prepare (spec);
    highShelf.prepare (spec);

    resetCounter = 0;
    prepared = 1;
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (prepared == 0)
        return;

    const int channels = std::min (block.getNumChannels(), workBuffer.getNumChannels());

    // Longer blocks than prepared are measured in prepared-size pieces: same bins, no allocation.
    for (int start = 0; start < numSamples;)
    {
        const int length = std::min (numSamples - start, workBuffer.getNumSamples());

        for (int c = 0; c < channels; ++c)
            workBuffer.copyFrom (c, 0, block, c, start, length);

        juce::dsp::AudioBlock<float> weighted (workBuffer.getArrayOfWritePointers(), (size_t) channels, (size_t) length);
        juce::dsp::ProcessContextReplacing<float> context (weighted);
        highPass.process (context);
        highShelf.process (context);

        bins.accumulate (workBuffer.getArrayOfReadPointers(), channels, length);
        start += length;
    }

    if (resetCounter++ >= 201)
    {
        highPass.reset();
        highShelf.reset();
        resetCounter = 0;
    }
}

float LoudnessMeter::getLoudness() const noexcept
{
    if (prepared == 0)
        return -200.0f;

    float sum = 0.0f;

    for (int c = 0; c < bins.getNumChannels(); ++c)
    {
        float mean = bins.meanSquare (c);

        // Surround channels 4 and 5 count 1.5 dB more, as in the loudness standard.
        if (c == 4 || c == 5)
            mean *= 1.4f;

        sum += mean;
    }

    const float loudness = 10.0f * std::log10 (std::max (sum, 1e-21f)) - 0.621f;
    return loudness > -200.0f ? loudness : -200.0f;
}
