#include "pipeline/LoudnessMatcher.h"

void LoudnessMatcher::prepare (const juce::dsp::ProcessSpec& spec, float latencySamples)
{
    const int numChannels = (int) spec.numChannels;
    const double sampleRate = spec.sampleRate;
    const int maximumBlockSize = (int) spec.maximumBlockSize;
    jassert (sampleRate > 0.0 && maximumBlockSize > 0);
    const bool configurationChanged = numChannels != loudnessNumChannels || (float) sampleRate != loudnessSampleRate
                                   || maximumBlockSize != loudnessBlockSize;
    loudnessNumChannels = numChannels;
    loudnessSampleRate = (float) sampleRate;
    loudnessBlockSize = maximumBlockSize;
    loudnessCoeff = 1.0f - std::exp (-0.125f / loudnessSampleRate);
    loudnessDelayBlocks = latencySamples / (float) maximumBlockSize;

    if (loudnessReady == 0 || configurationChanged)
    {
        matchGainDb = previousMatchGainDb = 0.0f;
        inputLoudnessMeter.prepare (spec);
        outputLoudnessMeter.prepare (spec);

        // One sample per block: the delay counts blocks. It starts full of "no reading", not
        // of 0 dB, or the first blocks would read a loud input against a silent output and
        // push the gain up with nothing lost.
        loudnessDelay.reset();
        loudnessDelay.prepare ({ loudnessSampleRate / (float) loudnessBlockSize, 1, 1 });
        for (int i = 0; i <= loudnessDelay.getMaximumDelayInSamples(); ++i)
            loudnessDelay.pushSample (0, -200.0f), loudnessDelay.popSample (0);
    }

    loudnessDelay.setDelay (juce::jlimit (0.0f, (float) loudnessDelay.getMaximumDelayInSamples() - 1.0f, loudnessDelayBlocks));
    loudnessReady = 1;
}

void LoudnessMatcher::setLatency (float latencySamples) noexcept
{
    loudnessDelayBlocks = latencySamples / (float) loudnessBlockSize;
    loudnessDelay.setDelay (juce::jlimit (0.0f, (float) loudnessDelay.getMaximumDelayInSamples() - 1.0f, loudnessDelayBlocks));
}

void LoudnessMatcher::measureInput (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (loudnessReady == 0)
        return;

    inputLoudnessMeter.process (block, numSamples);
    loudnessDelay.pushSample (0, inputLoudnessMeter.getLoudness());
    inputLoudnessAligned = loudnessDelay.popSample (0);
}

void LoudnessMatcher::applyMakeUp (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (loudnessReady == 0 || numSamples <= 0)
        return;

    const float startGain = juce::Decibels::decibelsToGain (previousMatchGainDb, -1000.0f);
    const float endGain = juce::Decibels::decibelsToGain (matchGainDb, -1000.0f);

    for (int c = 0; c < std::min (loudnessNumChannels, block.getNumChannels()); ++c)
        block.applyGainRamp (c, 0, numSamples, startGain, endGain);

    outputLoudnessMeter.process (block, numSamples);
    outputLoudness = outputLoudnessMeter.getLoudness();
    updateGain (numSamples);
}

void LoudnessMatcher::updateGain (int numSamples) noexcept
{
    const float blocksPerSecond = loudnessSampleRate / (float) numSamples;
    const float matchStepCoeff = (float) numSamples * loudnessCoeff;

    previousMatchGainDb = matchGainDb;

    float difference = (inputLoudnessAligned - outputLoudness) * matchStepCoeff;

    // During input silence the gain may return towards 0 dB, never move away from it.
    if (inputLoudnessAligned < -120.0f && previousMatchGainDb * difference > 0.0f)
        difference = 0.0f;

    // A reading that overflowed is no reading.
    if (! std::isfinite (difference))
        difference = 0.0f;

    const float matchMaxStepDb = matchSlewDbPerSecond / blocksPerSecond;
    const float step = matchMaxStepDb * juce::dsp::FastMathApproximations::tanh (difference / matchMaxStepDb);

    matchGainDb = std::max (std::min (matchGainDb + step, matchGainMaxDb), matchGainMinDb);
}
