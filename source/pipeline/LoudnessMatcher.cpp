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
    latency = (double) latencySamples;

    if (loudnessReady == 0 || configurationChanged)
    {
        inputLoudnessMeter.prepare (spec);
        outputLoudnessMeter.prepare (spec);
        inputReadings.resize (maxReadings);
        reset();
    }

    loudnessReady = 1;
}

void LoudnessMatcher::reset() noexcept
{
    matchGainDb = previousMatchGainDb = 0.0f;
    inputLoudnessAligned = outputLoudness = -200.0f;
    inputLoudnessMeter.reset();
    outputLoudnessMeter.reset();

    // Before the first block there was "no reading", not 0 dB, or the first blocks would read a
    // loud input against a silent output and push the gain up with nothing lost.
    samplesSeen = 0.0;
    oldestReading = 0;
    numReadings = inputReadings.empty() ? 0 : 1;
    if (numReadings != 0)
        inputReadings[0] = { 0.0, -200.0f };
}

void LoudnessMatcher::setLatency (float latencySamples) noexcept
{
    // The readings are kept by time, so the other alignment holds from the next block.
    latency = (double) latencySamples;
}

void LoudnessMatcher::measureInput (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (loudnessReady == 0)
        return;

    inputLoudnessMeter.process (block, numSamples);
    samplesSeen += numSamples;
    keepInputReading (inputLoudnessMeter.getLoudness());
    inputLoudnessAligned = inputReadingAt (samplesSeen - latency);
}

void LoudnessMatcher::keepInputReading (float loudness) noexcept
{
    const auto capacity = inputReadings.size();

    // Full (blocks far shorter than the latency): the newest slot takes the newer reading.
    if (numReadings == capacity)
    {
        inputReadings[(oldestReading + numReadings - 1) % capacity] = { samplesSeen, loudness };
        return;
    }

    inputReadings[(oldestReading + numReadings) % capacity] = { samplesSeen, loudness };
    ++numReadings;
}

float LoudnessMatcher::inputReadingAt (double time) noexcept
{
    const auto capacity = inputReadings.size();
    auto at = [&] (size_t i) -> const Reading& { return inputReadings[(oldestReading + i) % capacity]; };

    // Readings older than the last one at or before `time` are no longer needed.
    while (numReadings > 1 && at (1).time <= time)
    {
        oldestReading = (oldestReading + 1) % capacity;
        --numReadings;
    }

    const auto& older = at (0);

    if (numReadings == 1 || time <= older.time)
        return older.loudness;

    const auto& newer = at (1);
    const auto fraction = (float) ((newer.time - time) / (newer.time - older.time));
    return newer.loudness + fraction * (older.loudness - newer.loudness);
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
