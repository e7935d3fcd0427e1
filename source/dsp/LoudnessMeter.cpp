#include "dsp/LoudnessMeter.h"

void LoudnessMeter::prepare (const juce::dsp::ProcessSpec& spec)
{
    const int numChannels = (int) spec.numChannels;
    const double sampleRate = spec.sampleRate;
    jassert (sampleRate > 0.0);

    bins.prepare (numChannels, sampleRate, 600);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto highPassDesign = Coefficients::makeFirstOrderHighPass (sampleRate, 60.0f);
    const auto* c = highPassDesign->getRawCoefficients();
    highPass.assign ((size_t) std::max (0, numChannels), { c[0], c[1], c[2], 0.0f });

    Biquad shelf;
    shelf.setCoefficients (*Coefficients::makeHighShelf (sampleRate, 1500.0f, 0.707f, 1.585f));
    highShelf.assign ((size_t) std::max (0, numChannels), shelf);

    resetCounter = 0;
    prepared = 1;
}

void LoudnessMeter::reset() noexcept
{
    bins.reset();

    for (auto& f : highPass)
        f.s1 = 0.0f;
    for (auto& f : highShelf)
        f.reset();

    resetCounter = 0;
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (prepared == 0)
        return;

    const int channels = std::min (block.getNumChannels(), bins.getNumChannels());

    // Weighting and squaring in one pass, the filter states in registers: the block itself is
    // never copied or changed. A stereo pair runs through one loop, each channel with its own
    // filters, so the two channels' filter chains overlap.
    int first = 0;
    if (channels >= 2 && bins.firstTwoInStep())
    {
        const float* left = block.getReadPointer (0);
        const float* right = block.getReadPointer (1);
        FirstOrder hpLeft = highPass[0], hpRight = highPass[1];
        Biquad shelfLeft = highShelf[0], shelfRight = highShelf[1];

        bins.accumulateFirstTwo (numSamples, [&] (float& l, float& r)
        {
            l = shelfLeft.processSample (hpLeft.processSample (*left++));
            r = shelfRight.processSample (hpRight.processSample (*right++));
        });

        keepStates (hpLeft, shelfLeft, 0);
        keepStates (hpRight, shelfRight, 1);
        first = 2;
    }

    for (int c = first; c < channels; ++c)
    {
        const float* samples = block.getReadPointer (c);
        FirstOrder hp = highPass[(size_t) c];
        Biquad shelf = highShelf[(size_t) c];

        bins.accumulate (c, numSamples, [&] { return shelf.processSample (hp.processSample (*samples++)); });
        keepStates (hp, shelf, c);
    }

    if (resetCounter++ >= 201)
    {
        for (auto& f : highPass)
            f.s1 = 0.0f;
        for (auto& f : highShelf)
            f.reset();
        resetCounter = 0;
    }
}

void LoudnessMeter::keepStates (FirstOrder& hp, Biquad& shelf, int channel) noexcept
{
    // As the framework's filters do after every block: states that have decayed to nothing
    // become exactly nothing, so silence reads as silence again.
    for (float* state : { &hp.s1, &shelf.s1, &shelf.s2 })
        juce::dsp::util::snapToZero (*state);

    highPass[(size_t) channel].s1 = hp.s1;
    highShelf[(size_t) channel].s1 = shelf.s1;
    highShelf[(size_t) channel].s2 = shelf.s2;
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
