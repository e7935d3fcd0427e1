#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <mutex>

#include "dsp/HalfBandOversampler.h"
#include "dsp/IirHalfBandOversampler.h"
#include "dsp/LatencyBudget.h"
#include "dsp/LevelMeter.h"
#include "pipeline/BandSplitter.h"
#include "pipeline/BypassCrossfade.h"
#include "pipeline/KeyBand.h"
#include "pipeline/CrossoverSplitter.h"
#include "pipeline/LoudnessMatcher.h"
#include "pipeline/LowBandChain.h"
#include "pipeline/ModeSwitchFade.h"
#include "pipeline/PublishedValues.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterState.h"

/** The plug-in: a thin host-facing shell around the block pipeline.

    Everything the audio thread touches is sized in prepareToPlay; processBlock
    never allocates while the host keeps its block length and channel count.
*/
class SorvendalAudioProcessor final : public juce::AudioProcessor,
                                      private juce::AudioProcessorParameter::Listener,
                                      private juce::Timer
{
public:
    SorvendalAudioProcessor();
    ~SorvendalAudioProcessor() override;

    const juce::String getName() const override { return "Sorvendal"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    /** The host stopped and will start again: every stage forgets the audio it held, so the
        tail of where playback stopped is never heard where it starts again. Allocation-free. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** A host's own bypass (LV2's enable port): the same latency-aligned crossfade as "bypass". */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** "bypass", so wrappers add no second one; none for LV2 (see the definition). */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    /** The latency, then the filters' ring-out: what a host must keep running after the input stops. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The factory presets, as the hosts' program list.
    int getNumPrograms() override { return FactoryPresets::count; }
    int getCurrentProgram() override { return currentProgram.load (std::memory_order_relaxed); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Hands over (once) the instance createPluginFilter() last made on the calling thread: how
        code in front of a framework wrapper reaches the processor the wrapper created. */
    static juce::AudioProcessor* takeLastCreatedOnThisThread() noexcept;
    void readAllParameters();

    //==============================================================================
    // What the editor polls from its timer. Every reader is lock-free: scalars are
    // relaxed atomics, the arrays are written in place and never move, so a torn
    // read only disturbs one displayed frame.
    const float* getPowerSpectrum() const noexcept          { return runningLowBand().getTracker().getPowerSpectrum(); }
    const BinLayout& getBinFrequencies() const noexcept     { return runningLowBand().getTracker().getBinFrequencies(); }
    int getLowBinLimit() const noexcept                     { return runningLowBand().getTracker().getLowBinLimit(); }
    const float* getDipCurve() const noexcept               { return runningLowBand().getCurves().getDipCurve(); }
    const float* getDisplayLogPositions() const noexcept    { return runningLowBand().getCurves().getDisplayLogPositions(); }

    float getTrackedFrequency() const noexcept      { return published.trackedFrequency.load (std::memory_order_relaxed); }
    float getDynamicsGainDb() const noexcept        { return published.dynamicsGainDb.load (std::memory_order_relaxed); }
    float getXfadeGain() const noexcept             { return published.xfadeGain.load (std::memory_order_relaxed); }
    float getInputLoudnessAligned() const noexcept  { return published.inputLoudnessAligned.load (std::memory_order_relaxed); }
    float getOutputLoudness() const noexcept        { return published.outputLoudness.load (std::memory_order_relaxed); }
    float getMatchGainDb() const noexcept           { return published.matchGainDb.load (std::memory_order_relaxed); }
    int getProtectionFadeCount() const noexcept     { return published.protectionFadeCount.load (std::memory_order_relaxed); }
    bool getCurvesReady() const noexcept            { return published.curvesReady.load (std::memory_order_relaxed) != 0; }

    /** An editor says when it opens and closes: the dip curve, which only a display reads, is
        refreshed on the audio thread only while one is open. */
    void displayOpened() noexcept                   { openDisplays.fetch_add (1, std::memory_order_relaxed); }
    void displayClosed() noexcept                   { openDisplays.fetch_sub (1, std::memory_order_relaxed); }

    /** Key input on and a key routed: the spectrum the editor shows is the key's. */
    bool isTrackingKey() const noexcept             { return published.trackingKey.load (std::memory_order_relaxed) != 0; }
    /** Key input on but the host routes no key: the editor says so. */
    bool isKeyMissing() const noexcept              { return published.keyMissing.load (std::memory_order_relaxed) != 0; }

    bool getBypassFlag() const noexcept             { return parameters.bypassFlag.load (std::memory_order_relaxed) != 0; }
    float getEnrichmentAmount() const noexcept      { return parameters.enrichmentAmount.load (std::memory_order_relaxed); }

    /** Set after every full preparation; the editor re-reads its knobs and clears it. */
    bool getParameterResyncPending() const noexcept { return parameters.parameterResyncPending.load (std::memory_order_relaxed) != 0; }
    void clearParameterResyncPending() noexcept     { parameters.parameterResyncPending.store (0, std::memory_order_relaxed); }

    /** Set when preparation changes the analysis bins; the editor takes it (clearing it) before it copies the layout. */
    bool getBinLayoutChanged() const noexcept       { return published.binLayoutChanged.load (std::memory_order_relaxed) != 0; }
    bool takeBinLayoutChanged() noexcept            { return published.binLayoutChanged.exchange (0, std::memory_order_acq_rel) != 0; }

    //==============================================================================
    // The editor's size as a multiple of its picture's, kept here so that it outlives the
    // window and is saved with the project. The editor writes it on the message thread; a
    // host may save or restore the state on another, hence the atomic.
    static constexpr float minimumEditorScale = 0.75f;
    static constexpr float maximumEditorScale = 2.0f;
    static constexpr float defaultEditorScale = 1.1f;
    float getEditorScale() const noexcept           { return editorScale.load (std::memory_order_relaxed); }
    /** Limited to the editor's range; anything that is not a number is ignored. */
    void setEditorScale (float scale) noexcept;

    //==============================================================================
    // Readers for tests, tools and the benchmark.
    int getPreparedBlockSize() const noexcept       { return maximumBlockSize; }
    const ParameterState& getParameterState() const noexcept { return parameters; }
    const LatencyBudget& getLatencyBudget() const noexcept { return latency; }
    const LowBandChain& getLowBand() const noexcept { return runningLowBand(); }
    const PeakTracker& getTracker() const noexcept { return runningLowBand().getTracker(); }
    const DisplayCurves& getDisplayCurves() const noexcept { return runningLowBand().getCurves(); }

    /** True while the low-latency path runs (it may lag the switch by a 20 ms fade). */
    bool isLowLatencyRunning() const noexcept { return lowLatencyRunning.load (std::memory_order_relaxed) != 0; }

    /** The latency of a mode at the prepared rate. */
    int latencyOfMode (bool lowLatencyMode) const noexcept { return lowLatencyMode ? 0 : latency.reportedLatency(); }

    /** Tells the host the latency of the mode the switch asks for, if it is not the one reported.
        Message thread: the formats' wrappers pass the change on from there. */
    void reportLatencyOfRequestedMode();

    /** The key's channels as prepareToPlay resolved them: 0 (no key bus), 1 or 2. */
    int getKeyChannels() const noexcept { return keyChannels; }

    /** The key's channels in one block, after the main ones; none when no key is routed. */
    struct KeyBlock
    {
        float* const* channels = nullptr;
        int numChannels = 0;
    };

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    juce::RangedAudioParameter& parameterAt (ParameterTable::Index index) const noexcept;
    float parameterValue (ParameterTable::Index index) const noexcept;
    void prepareEverything();
    void processChunk (juce::AudioBuffer<float>& chunk, int numSamples, const BlockControls& controls,
                       float* const* key, int keyChannelCount) noexcept;
    int resolveKeyChannels() const noexcept;
    void publishKeyState (bool keyInput, bool keyRouted) noexcept;
    void processLinearPhaseLowBand (float* mid, int numSamples, float levelDb, const BlockControls& controls,
                                    KeyBlock key) noexcept;
    void processLowLatencyLowBand (float* mid, int numSamples, float levelDb, const BlockControls& controls,
                                   KeyBlock key) noexcept;
    void startMode (bool lowLatencyMode) noexcept;
    void makeChangeReference (const juce::AudioBuffer<float>& block, int channels, int numSamples) noexcept;
    void alignToMode (bool lowLatencyMode) noexcept;
    void timerCallback() override;
    const LowBandChain& runningLowBand() const noexcept { return isLowLatencyRunning() ? lowLatencyLowBand : lowBand; }
    float measureSilenceLevel (const float* mid, int numSamples) noexcept;
    float* upsampleLowBand (float* lowBand, int numSamples) noexcept;
    void downsampleLowBand (float* lowBand, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int keyChannels = 0; // the key bus as the host set it up: 0 (none or disabled), 1 or 2
    int maximumBlockSize = 4096;
    int prepared = 0;
    std::recursive_mutex latencyReportLock; // preparation and the message thread's latency report
    int configurationChanged = 1;
    int parametersInitialised = 0;
    bool hostBypassed = false; // audio thread only: set while processBlockBypassed runs

    // The low-latency tracker's frame: short enough that the dips follow a new note soon
    // after it starts, long enough to resolve notes a few hertz apart at 30 Hz.
    static constexpr double lowLatencyFrameSeconds = 0.08;

    // -6 dB of headroom for the low-band chain's guards, undone after the bands meet again.
    static constexpr float inputTrim = 0.501187265f;

    ParameterState parameters;
    std::atomic<int> currentProgram { 0 };
    std::atomic<float> editorScale { defaultEditorScale };
    PublishedValues published;
    std::atomic<int> openDisplays { 0 };
    LatencyBudget latency;

    BypassCrossfade bypass;
    LoudnessMatcher loudness;
    LevelMeter inputLevelMeter;
    BandSplitter bandSplit;
    HalfBandOversampler oversampler; // 2x below 120 kHz, unused above
    int oversamplingFactor = 1;
    LowBandChain lowBand;
    LinearPhaseKeyBand keyBand;
    LowLatencyKeyBand lowLatencyKeyBand;
    SampleDelay sideDelay;

    // The low-latency path: prepared beside the linear-phase one, run instead of it.
    CrossoverSplitter crossover;
    CrossoverSplitter sideAllpass; // split and summed again: the mid's allpass phase, so the stereo image holds
    IirHalfBandOversampler lowLatencyOversampler; // 2x below 120 kHz, unused above
    LowBandChain lowLatencyLowBand;
    // The dry signal through the same split and oversampler, so "Listen to change" hears
    // only what the chain changes, not the split's phase.
    CrossoverSplitter referenceCrossover, referenceSideAllpass;
    IirHalfBandOversampler referenceOversampler;
    juce::AudioBuffer<float> changeReference;
    ModeSwitchFade modeFade;
    std::atomic<int> lowLatencyRunning { 0 };

public:
    // Declared last: it is built after, and destroyed before, everything its listener touches.
    juce::AudioProcessorValueTreeState valueTreeState;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvendalAudioProcessor)
};
