#include "processor/PluginProcessor.h"

#include <utility>

#include "pipeline/InputSanitiser.h"
#include "pipeline/MidSide.h"
#include "processor/ParameterIds.h"
#include "ui/PluginEditor.h"

SorvendalAudioProcessor::SorvendalAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Key", juce::AudioChannelSet::stereo(), false)),
      valueTreeState (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

SorvendalAudioProcessor::~SorvendalAudioProcessor()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

bool SorvendalAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Compared by channel set, not by count: one discrete channel is not mono.
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.getMainInputChannelSet() != output || layouts.outputBuses.size() != 1 || layouts.inputBuses.size() > 2)
        return false;

    // The key: off, mono or stereo, whatever the main bus carries.
    if (layouts.inputBuses.size() < 2)
        return true;

    const auto key = layouts.getChannelSet (true, 1);
    return key.isDisabled() || key == juce::AudioChannelSet::mono() || key == juce::AudioChannelSet::stereo();
}

int SorvendalAudioProcessor::resolveKeyChannels() const noexcept
{
    const auto* key = getBus (true, 1);
    return key != nullptr && key->isEnabled() ? std::min (key->getNumberOfChannels(), 2) : 0;
}

void SorvendalAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    const int outputChannels = getBus (false, 0) != nullptr ? getBus (false, 0)->getNumberOfChannels() : 0;

    if (outputChannels != numChannels || newSampleRate != sampleRate || samplesPerBlock != maximumBlockSize)
        configurationChanged = 1;

    sampleRate = newSampleRate;
    maximumBlockSize = samplesPerBlock;
    numChannels = outputChannels;

    // The key is only read, never prepared for: whichever layout the host settles on, the
    // key's stages are ready, so a bus switched on or off costs no preparation.
    keyChannels = resolveKeyChannels();

    // Hosts re-prepare often with nothing changed; that must cost nothing and keep every state.
    if (prepared != 0 && configurationChanged == 0)
        return;

    // A configuration nothing can run in is left unprepared: blocks then pass untouched.
    if (sampleRate <= 0.0 || maximumBlockSize <= 0 || numChannels <= 0)
    {
        prepared = 0;
        return;
    }

    readAllParameters();
    prepareEverything();

    prepared = 1;
    configurationChanged = 0;
}

void SorvendalAudioProcessor::prepareEverything()
{
    const int stages = sampleRate < 120000.0 ? 1 : 0;
    const int factor = 1 << stages;

    // Every block that depends on the rate prepares from a spec: the rate it runs at, the
    // largest block and its channels (the low band is the mono mid signal). Blocks that only
    // count samples (delays, ramps, the oversampler's and the FIR engine's buffers) take sizes.
    const juce::dsp::ProcessSpec hostSpec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) numChannels };
    const juce::dsp::ProcessSpec midSpec { sampleRate, (juce::uint32) maximumBlockSize, 1 };

    oversamplingFactor = factor;
    if (factor > 1)
        oversampler.prepare (maximumBlockSize);

    bandSplit.prepare (midSpec);

    const float oversamplingLatency = factor > 1 ? oversampler.getLatencyInSamples() : 0.0f;
    latency = LatencyBudget::compute (sampleRate, PeakTracker::fftSizeFor (sampleRate), factor, oversamplingLatency,
                                      bandSplit.getSplitFilterDelay(), bandSplit.getPostFilterDelay());

    bandSplit.setHighBandDelay (juce::roundToInt (latency.highDelaySamples()));
    sideDelay.prepare (1, latency.reportedLatency());
    sideDelay.setDelay (latency.reportedLatency());

    setLatencySamples (latency.reportedLatency());

    lowBand.prepare (midSpec, factor, latency);
    keyBand.prepare (midSpec, factor);
    published.binLayoutChanged.store (1, std::memory_order_relaxed);

    bypass.prepare (hostSpec, latency.reportedLatency());
    loudness.prepare (hostSpec, latency.totalLatencySamples);
    inputLevelMeter.prepare (midSpec, 0.1f);
}

void SorvendalAudioProcessor::reset()
{
    if (prepared == 0)
        return;

    bypass.reset();
    loudness.reset();
    inputLevelMeter.reset();
    bandSplit.reset();
    oversampler.reset();
    lowBand.reset();
    keyBand.reset();
    sideDelay.reset();
}

void SorvendalAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (prepared == 0)
        return;

    if (parametersInitialised == 0)
    {
        readAllParameters();
        parametersInitialised = 1;
    }

    // Channels beyond the prepared layout pass untouched.
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    if (channels == 0)
        return;

    // A host's own bypass switch (see processBlockBypassed) is the plug-in's bypass too.
    auto controls = parameters.controls();
    controls.bypass = controls.bypass || hostBypassed;

    // The key's channels follow the main input's; a host that sends fewer than it set up
    // sends no key.
    const int keyFirst = getMainBusNumInputChannels();
    const bool keyRouted = keyChannels > 0 && buffer.getNumChannels() >= keyFirst + keyChannels;
    const int keyChannelCount = controls.keyInput && keyRouted ? keyChannels : 0;
    publishKeyState (controls.keyInput, keyRouted);

    // Hosts may send more than they announced: work through it in prepared-size pieces,
    // exactly as if the host had sent those pieces.
    for (int start = 0; start < buffer.getNumSamples(); start += maximumBlockSize)
    {
        const int length = std::min (maximumBlockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), channels, start, length);
        float* key[2] = { nullptr, nullptr };
        for (int c = 0; c < keyChannelCount; ++c)
            key[c] = buffer.getWritePointer (keyFirst + c, start);
        processChunk (chunk, length, controls, key, keyChannelCount);
    }

    lowBand.publish (published);
    published.inputLoudnessAligned.store (loudness.getInputLoudnessAligned(), std::memory_order_relaxed);
    published.outputLoudness.store (loudness.getOutputLoudness(), std::memory_order_relaxed);
    published.matchGainDb.store (loudness.getMatchGainDb(), std::memory_order_relaxed);
}

void SorvendalAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypassed = true;
    processBlock (buffer, midi);
    hostBypassed = false;
}

double SorvendalAudioProcessor::getTailLengthSeconds() const
{
    // Measured through a host at 44.1 to 96 kHz, deepest and narrowest cuts, full-scale bass:
    // 8 ms after the latency the output is below -120 dBFS.
    constexpr double ringOutSeconds = 0.02;
    return (double) getLatencySamples() / sampleRate + ringOutSeconds;
}

juce::AudioProcessorParameter* SorvendalAudioProcessor::getBypassParameter() const
{
    // JUCE 7.0.5's LV2 wrapper copies the host's enable port into a bypass parameter before
    // every block, which would undo the editor's bypass at once; it calls
    // processBlockBypassed instead when there is none.
    if (wrapperType == wrapperType_LV2)
        return nullptr;

    return valueTreeState.getParameter (ParameterIds::bypass);
}

void SorvendalAudioProcessor::publishKeyState (bool keyInput, bool keyRouted) noexcept
{
    published.trackingKey.store (keyInput && keyRouted ? 1 : 0, std::memory_order_relaxed);
    published.keyMissing.store (keyInput && ! keyRouted ? 1 : 0, std::memory_order_relaxed);
}

void SorvendalAudioProcessor::processChunk (juce::AudioBuffer<float>& block, int numSamples, const BlockControls& controls,
                                            float* const* key, int keyChannelCount) noexcept
{
    const int channels = block.getNumChannels();
    const bool stereo = channels >= 2;
    float* mid = block.getWritePointer (0);
    float* side = stereo ? block.getWritePointer (1) : nullptr;

    for (int c = 0; c < channels; ++c)
        InputSanitiser::process (block.getWritePointer (c), numSamples);

    bypass.captureDry (block, channels, numSamples);
    loudness.measureInput (block, numSamples);

    if (stereo)
        MidSide::encode (mid, side, numSamples);

    const float levelDb = measureSilenceLevel (mid, numSamples);

    juce::FloatVectorOperations::multiply (mid, inputTrim, numSamples);
    bandSplit.split (mid, numSamples);

    float* oversampled = upsampleLowBand (mid, numSamples);

    // The control path hears the main low band itself, or with Key input on the key's,
    // silence when the host routes none.
    LowBandChain::ControlSignal control { mid, oversampled };
    if (controls.keyInput)
    {
        keyBand.process (key, keyChannelCount, numSamples, inputTrim);
        control = keyBand.getControlSignal();
    }

    lowBand.process (oversampled, control, numSamples, levelDb, controls);
    downsampleLowBand (mid, numSamples);

    bandSplit.recombine (mid, numSamples);
    juce::FloatVectorOperations::multiply (mid, 1.0f / inputTrim, numSamples);

    if (stereo)
    {
        sideDelay.process (0, side, numSamples);
        MidSide::decode (mid, side, numSamples);
    }

    loudness.applyMakeUp (block, numSamples);
    bypass.process (block, channels, numSamples, controls.bypass, controls.delta);
}

float SorvendalAudioProcessor::measureSilenceLevel (const float* mid, int numSamples) noexcept
{
    inputLevelMeter.process (&mid, 1, numSamples);
    return inputLevelMeter.getLevelDb();
}

float* SorvendalAudioProcessor::upsampleLowBand (float* low, int numSamples) noexcept
{
    return oversamplingFactor > 1 ? oversampler.up (low, numSamples) : low;
}

void SorvendalAudioProcessor::downsampleLowBand (float* low, int numSamples) noexcept
{
    if (oversamplingFactor > 1)
        oversampler.down (low, numSamples);
}

juce::AudioProcessorEditor* SorvendalAudioProcessor::createEditor()
{
    return new SorvendalAudioProcessorEditor (*this);
}

namespace
{
thread_local juce::AudioProcessor* lastCreatedOnThisThread = nullptr;
}

juce::AudioProcessor* SorvendalAudioProcessor::takeLastCreatedOnThisThread() noexcept
{
    return std::exchange (lastCreatedOnThisThread, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    lastCreatedOnThisThread = new SorvendalAudioProcessor();
    return lastCreatedOnThisThread;
}
