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

    // Picks up a switch of mode that arrived on another thread and reports its latency.
    startTimerHz (10);
}

SorvendalAudioProcessor::~SorvendalAudioProcessor()
{
    stopTimer();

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
    const std::lock_guard<std::recursive_mutex> turn (latencyReportLock);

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
    lowLatencyKeyBand.prepare (midSpec, factor);
    published.binLayoutChanged.store (1, std::memory_order_relaxed);

    bypass.prepare (hostSpec, latency.reportedLatency());
    loudness.prepare (hostSpec, latency.totalLatencySamples);
    inputLevelMeter.prepare (midSpec, 0.1f);

    // The low-latency path, ready for a switch at any time: a minimum-phase split, an
    // oversampler without latency, and a chain that tracks the newest audio with a short
    // frame and fades on faults as soon as they happen. What the saturator adds is
    // low-passed inside the chain, where the post filter of the linear-phase split cannot be.
    crossover.prepare (midSpec);
    sideAllpass.prepare (midSpec);
    referenceCrossover.prepare (midSpec);
    referenceSideAllpass.prepare (midSpec);
    if (factor > 1)
    {
        lowLatencyOversampler.prepare (maximumBlockSize);
        referenceOversampler.prepare (maximumBlockSize);
    }
    if (changeReference.getNumChannels() != numChannels || changeReference.getNumSamples() != maximumBlockSize)
        changeReference.setSize (numChannels, maximumBlockSize);

    LowBandChain::Options lowLatencyOptions;
    lowLatencyOptions.analysisFrameSamples = juce::roundToInt (sampleRate * lowLatencyFrameSeconds);
    lowLatencyOptions.enrichmentLowPassHz = 700.0f;
    lowLatencyLowBand.prepare (midSpec, factor, LatencyBudget::computeLowLatency (sampleRate, factor), lowLatencyOptions);

    const bool lowLatencyMode = parameters.lowLatencyFlag.load (std::memory_order_relaxed) != 0;
    modeFade.prepare (sampleRate, lowLatencyMode);
    alignToMode (lowLatencyMode);
    setLatencySamples (latencyOfMode (lowLatencyMode));
}

void SorvendalAudioProcessor::alignToMode (bool lowLatencyMode) noexcept
{
    // The side, dry and loudness delays keep their histories, so they line up at once.
    const int samples = latencyOfMode (lowLatencyMode);
    sideDelay.setDelay (samples);
    bypass.setLatency (samples);
    loudness.setLatency (lowLatencyMode ? 0.0f : latency.totalLatencySamples);
    lowLatencyRunning.store (lowLatencyMode ? 1 : 0, std::memory_order_relaxed);
}

void SorvendalAudioProcessor::startMode (bool lowLatencyMode) noexcept
{
    // Called while the output is faded out: the path that starts forgets what it held when
    // it last ran, and its tracker carries on from the one that ran until now.
    if (lowLatencyMode)
    {
        crossover.reset();
        lowLatencyOversampler.reset();
        referenceCrossover.reset();
        referenceOversampler.reset();
        lowLatencyKeyBand.reset();
        sideAllpass.reset();
        referenceSideAllpass.reset();
        lowLatencyLowBand.continueFrom (lowBand);
    }
    else
    {
        bandSplit.reset();
        oversampler.reset();
        keyBand.reset();
        lowBand.continueFrom (lowLatencyLowBand);
    }

    alignToMode (lowLatencyMode);
    modeFade.modeChanged (latencyOfMode (lowLatencyMode));
}

void SorvendalAudioProcessor::reportLatencyOfRequestedMode()
{
    // The message thread can be another than the one the host prepares on (a VST3 on Linux
    // runs its own): preparation and this report take turns. Neither is the audio thread.
    const std::lock_guard<std::recursive_mutex> turn (latencyReportLock);

    if (prepared == 0)
        return;

    const int wanted = latencyOfMode (parameters.lowLatencyFlag.load (std::memory_order_relaxed) != 0);
    if (getLatencySamples() != wanted)
        setLatencySamples (wanted);
}

void SorvendalAudioProcessor::timerCallback()
{
    reportLatencyOfRequestedMode();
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

    crossover.reset();
    referenceCrossover.reset();
    lowLatencyOversampler.reset();
    referenceOversampler.reset();
    lowLatencyLowBand.reset();
    lowLatencyKeyBand.reset();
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
    // exactly as if the host had sent those pieces. A change of mode ends a piece where the
    // output has faded out, and the other mode takes over from the next sample.
    modeFade.request (controls.lowLatency);

    const bool curvesShown = openDisplays.load (std::memory_order_relaxed) > 0;
    lowBand.setCurvesShown (curvesShown);
    lowLatencyLowBand.setCurvesShown (curvesShown);

    for (int start = 0, length = 0; start < buffer.getNumSamples(); start += length)
    {
        if (modeFade.readyToChange())
            startMode (! modeFade.getActiveMode());

        length = std::min (maximumBlockSize, buffer.getNumSamples() - start);
        if (modeFade.isChangePending())
            length = std::min (length, modeFade.samplesUntilSilent());

        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), channels, start, length);
        float* key[2] = { nullptr, nullptr };
        for (int c = 0; c < keyChannelCount; ++c)
            key[c] = buffer.getWritePointer (keyFirst + c, start);
        processChunk (chunk, length, controls, key, keyChannelCount);
    }

    if (modeFade.readyToChange())
        startMode (! modeFade.getActiveMode());

    runningLowBand().publish (published);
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
    // the output is below -120 dBFS 8 ms after the latency, and 94 ms after the input in the
    // low-latency mode, whose minimum-phase filters ring where the linear-phase ones wait.
    const double ringOutSeconds = isLowLatencyRunning() ? 0.12 : 0.02;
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
    const bool lowLatencyMode = modeFade.getActiveMode();
    if (lowLatencyMode)
        makeChangeReference (block, channels, numSamples);
    loudness.measureInput (block, numSamples);

    if (stereo)
        MidSide::encode (mid, side, numSamples);

    const float levelDb = measureSilenceLevel (mid, numSamples);

    juce::FloatVectorOperations::multiply (mid, inputTrim, numSamples);

    const KeyBlock keyBlock { key, keyChannelCount };
    if (lowLatencyMode)
        processLowLatencyLowBand (mid, numSamples, levelDb, controls, keyBlock);
    else
        processLinearPhaseLowBand (mid, numSamples, levelDb, controls, keyBlock);

    juce::FloatVectorOperations::multiply (mid, 1.0f / inputTrim, numSamples);

    if (stereo)
    {
        sideDelay.process (0, side, numSamples);
        if (lowLatencyMode)
            sideAllpass.split (side, numSamples), sideAllpass.recombine (side, numSamples);
        MidSide::decode (mid, side, numSamples);
    }

    loudness.applyMakeUp (block, numSamples);
    bypass.process (block, channels, numSamples, controls.bypass, controls.delta, lowLatencyMode ? &changeReference : nullptr);
    modeFade.process (block, channels, numSamples);
}

void SorvendalAudioProcessor::makeChangeReference (const juce::AudioBuffer<float>& block, int channels, int numSamples) noexcept
{
    for (int c = 0; c < channels; ++c)
        changeReference.copyFrom (c, 0, block, c, 0, numSamples);

    float* mid = changeReference.getWritePointer (0);
    float* side = channels >= 2 ? changeReference.getWritePointer (1) : nullptr;
    if (side != nullptr)
        MidSide::encode (mid, side, numSamples);

    juce::FloatVectorOperations::multiply (mid, inputTrim, numSamples);
    referenceCrossover.split (mid, numSamples);
    if (oversamplingFactor > 1)
    {
        referenceOversampler.up (mid, numSamples);
        referenceOversampler.down (mid, numSamples);
    }
    referenceCrossover.recombine (mid, numSamples);
    juce::FloatVectorOperations::multiply (mid, 1.0f / inputTrim, numSamples);

    if (side != nullptr)
    {
        referenceSideAllpass.split (side, numSamples);
        referenceSideAllpass.recombine (side, numSamples);
        MidSide::decode (mid, side, numSamples);
    }
}

namespace
{
/** What the control path hears: the main low band itself, or with Key input on the key's low
    band, split and up-sampled by the same kind of stages as the main one (silence when the
    host routes no key). */
template <typename KeyBandType>
LowBandChain::ControlSignal controlSignal (KeyBandType& keyBand, const float* mid, const float* oversampled,
                                          int numSamples, bool keyInput, SorvendalAudioProcessor::KeyBlock key,
                                          float trim) noexcept
{
    if (! keyInput)
        return { mid, oversampled };

    keyBand.process (key.channels, key.numChannels, numSamples, trim);
    return keyBand.getControlSignal();
}
} // namespace

void SorvendalAudioProcessor::processLinearPhaseLowBand (float* mid, int numSamples, float levelDb,
                                                         const BlockControls& controls, KeyBlock key) noexcept
{
    bandSplit.split (mid, numSamples);

    float* oversampled = upsampleLowBand (mid, numSamples);
    const auto control = controlSignal (keyBand, mid, oversampled, numSamples, controls.keyInput, key, inputTrim);
    lowBand.process (oversampled, control, numSamples, levelDb, controls);
    downsampleLowBand (mid, numSamples);

    bandSplit.recombine (mid, numSamples);
}

void SorvendalAudioProcessor::processLowLatencyLowBand (float* mid, int numSamples, float levelDb,
                                                        const BlockControls& controls, KeyBlock key) noexcept
{
    crossover.split (mid, numSamples);

    float* oversampled = oversamplingFactor > 1 ? lowLatencyOversampler.up (mid, numSamples) : mid;
    const auto control = controlSignal (lowLatencyKeyBand, mid, oversampled, numSamples, controls.keyInput, key, inputTrim);
    lowLatencyLowBand.process (oversampled, control, numSamples, levelDb, controls);
    if (oversamplingFactor > 1)
        lowLatencyOversampler.down (mid, numSamples);

    crossover.recombine (mid, numSamples);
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
