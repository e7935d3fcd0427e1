/*
 * Builds the processor directly, as a host would, and checks what the host sees. The free tests
 * cover the name, programs, buses, the bypass parameter for each wrapper type, accepted layouts,
 * the parameter list with its ranges, defaults and texts, and the derived fields. They also cover
 * repeated preparation, the display grid and the dip-curve refresh. The ProcessorState fixture
 * adds save and restore tests: a byte-exact round trip, rejection of bad state, loading older
 * state versions, and factory presets. Each test gets its own processor from makeProcessor. The
 * wrapper type is a global read at construction, so a test that changes it sets it back to
 * undefined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "processor/PluginProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

/** The main buses, with the key bus off (the key's layouts have their own test). */
juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    // The second input bus, disabled here, is the key bus. The checked layout keeps the
    // processor's input bus count while leaving the key out of this test.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in, Set::disabled());
    layout.outputBuses.add (out);
    return layout;
}

// Returns a new processor owned by the caller. Its wrapper type is whatever setTypeOfNextNewPlugin
// last set.
std::unique_ptr<SorvendalAudioProcessor> makeProcessor()
{
    return std::make_unique<SorvendalAudioProcessor>();
}
} // namespace

TEST (ProcessorShell, HostFacingBasics)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "Sorvendal");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    // Seven programs, numbered 0 to 6. Asking for index 7, one past the end, must give an empty
    // name rather than fail.
    EXPECT_EQ (p->getNumPrograms(), 7);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default") << "hosts list programs by name: none may be blank";
    EXPECT_EQ (p->getProgramName (7), juce::String());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    // The main output is stereo unless a host chooses otherwise.
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorShell, HostsGetThePluginsOwnBypass)
{
    // Handing the wrappers our "bypass" keeps them from adding a second one, so a host's
    // bypass button drives the latency-aligned crossfade.
    for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                          juce::AudioProcessor::wrapperType_AudioUnit, juce::AudioProcessor::wrapperType_Undefined })
    {
        // The wrapper type is taken when the processor is constructed, so it must be set before
        // makeProcessor.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto p = makeProcessor();
        SCOPED_TRACE (p->getWrapperTypeDescription (wrapper));
        // Each of these wrappers gets the full parameter table, bypass included.
        EXPECT_EQ (p->getParameters().size(), (int) ParameterTable::count);
        // Pointer equality: the host's bypass is the same object as the "bypass" parameter in the
        // value tree, not a copy.
        EXPECT_EQ (p->getBypassParameter(), p->valueTreeState.getParameter ("bypass"));
    }

    // JUCE's LV2 wrapper would overwrite a bypass parameter from the host's enable port on
    // every block, undoing the editor's bypass; there the host's bypass arrives through
    // processBlockBypassed instead.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto lv2 = makeProcessor();
    // Set back at once, before any check, so later makeProcessor calls do not inherit the LV2
    // type.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (lv2->getBypassParameter(), nullptr);
}

TEST (ProcessorShell, AcceptsOnlyMonoAndStereoWithMatchingInput)
{
    auto p = makeProcessor();
    struct Case { Set in, out; bool accepted; };
    // Only matching mono-to-mono and stereo-to-stereo pass. A mismatched width, a disabled bus or
    // a surround set is refused. So are discrete sets, even though they have the same channel
    // count as mono or stereo.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::discreteChannels (1), Set::discreteChannels (1), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    // The layout description is streamed so a failure names the case.
    for (const auto& c : cases)
        EXPECT_EQ (p->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (ProcessorShell, ParametersInHostOrderWithRangesDefaultsAndTexts)
{
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    ASSERT_EQ (params.size(), 7);

    // The version hint is the state version that brought the parameter (Audio Unit hosts need
    // one above 0); the latency switch is set by hand, never automated.
    struct Expected { const char* id; const char* name; float start, end, def; int versionHint; bool automatable; };
    // Rows are in host index order, so a reordered parameter list fails here. The columns are ID,
    // full name, real range, real default, version hint and automatable.
    const Expected expected[] = {
        { "Depth", "Anti-masking", 0.0f, 18.0f, 2.8f, 1, true },
        { "PeakQ", "Q", 36.0f, 100.0f, 67.0f, 1, true },
        { "enrichment", "Harmonic enrichment", 0.0f, 100.0f, 42.0f, 1, true },
        { "bypass", "Bypass", 0.0f, 1.0f, 0.0f, 1, true },
        { "delta", "Listen to change", 0.0f, 1.0f, 0.0f, 2, true },
        { "lowLatency", "Low latency", 0.0f, 1.0f, 0.0f, 3, false },
        { "keyInput", "Key input", 0.0f, 1.0f, 0.0f, 3, true },
    };

    for (int i = 0; i < 7; ++i)
    {
        // Every parameter must be a ranged parameter. The ASSERT stops this test before the null
        // pointer is used.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected[i].id);
        EXPECT_EQ (param->getVersionHint(), expected[i].versionHint) << expected[i].id;
        EXPECT_EQ (param->isAutomatable(), expected[i].automatable) << expected[i].id;
        // A length limit of 100 asks for the whole name, not an abbreviation.
        EXPECT_EQ (param->getName (100), expected[i].name);
        EXPECT_EQ (param->getNormalisableRange().start, expected[i].start);
        EXPECT_EQ (param->getNormalisableRange().end, expected[i].end);
        // The normalised default is converted back to real units, so the expected values stay
        // readable: 2.8 dB, 67 and so on.
        EXPECT_NEAR (param->convertFrom0to1 (param->getDefaultValue()), expected[i].def, 1e-4f);
        // No label on any parameter: units such as "dB" and "%" appear in the value text instead.
        EXPECT_EQ (param->getLabel(), juce::String());
    }

    // Skews below 1 put the host's normalised defaults well away from the linear position.
    EXPECT_NEAR (params[0]->getDefaultValue(), 0.3274f, 1e-3f);
    EXPECT_NEAR (params[1]->getDefaultValue(), 0.6473f, 1e-3f);

    // Converts a real value to 0..1 and asks for its display text, with room for 100 characters.
    auto text = [&] (int index, float value)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[index]);
        return param->getText (param->convertTo0to1 (value), 100);
    };
    // Depth shows one decimal with "dB" and no space, at both ends of its range.
    EXPECT_EQ (text (0, 2.8f), "2.8dB");
    EXPECT_EQ (text (0, 0.0f), "0.0dB");
    EXPECT_EQ (text (0, 18.0f), "18.0dB");
    // Q shows one decimal and no unit.
    EXPECT_EQ (text (1, 67.0f), "67.0");
    EXPECT_EQ (text (1, 36.0f), "36.0");
    // Enrichment shows whole percent.
    EXPECT_EQ (text (2, 42.0f), "42%");
    EXPECT_EQ (text (2, 0.0f), "0%");
    EXPECT_EQ (text (2, 100.0f), "100%");
}

TEST (ProcessorShell, DerivedFieldsFollowParameters)
{
    auto p = makeProcessor();
    const auto& state = p->getParameterState();

    // Construction values until the first full refresh.
    EXPECT_EQ (state.depthAttenuationDb.load(), 0.0f);
    EXPECT_EQ (state.peakQ.load(), 0.71f);

    // prepareToPlay performs the first full refresh from the parameters.
    p->prepareToPlay (48000.0, 512);
    // Depth is stored as a negative attenuation: 2.8 becomes −2.8 dB. The gain is 10^(−2.8/20) ≈
    // 0.7244.
    EXPECT_FLOAT_EQ (state.depthAttenuationDb.load(), -2.8f);
    EXPECT_NEAR (state.depthParameterGain.load(), 0.72443596f, 1e-6f);
    EXPECT_EQ (state.peakQ.load(), 67.0f);
    // The enrichment percentage is divided by 100: 42 gives 0.42.
    EXPECT_FLOAT_EQ (state.enrichmentAmount.load(), 0.42f);
    EXPECT_EQ (state.bypassFlag.load(), 0);

    // Changes a parameter through the host-facing path. The checks below show the derived fields
    // follow it without another prepareToPlay.
    auto set = [&] (const char* id, float value)
    {
        auto* param = p->valueTreeState.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    };

    set ("Depth", 18.0f);
    EXPECT_FLOAT_EQ (state.depthAttenuationDb.load(), -18.0f);
    // At 18 dB the gain is 10^(−18/20) ≈ 0.1259.
    EXPECT_NEAR (state.depthParameterGain.load(), 0.12589254f, 1e-6f);
    set ("Depth", 0.0f);
    // At 0 dB the attenuation and gain are exact: 0 and exactly 1.0.
    EXPECT_EQ (state.depthAttenuationDb.load(), 0.0f);
    EXPECT_EQ (state.depthParameterGain.load(), 1.0f);
    set ("enrichment", 100.0f);
    EXPECT_FLOAT_EQ (state.enrichmentAmount.load(), 1.0f);
    set ("bypass", 1.0f);
    // Bypass is kept as an integer flag, and getBypassFlag reads the same state.
    EXPECT_EQ (state.bypassFlag.load(), 1);
    EXPECT_TRUE (p->getBypassFlag());
}

TEST (ProcessorShell, LayoutFollowsTheParameterTable)
{
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    ASSERT_EQ (params.size(), (int) ParameterTable::count);

    for (int i = 0; i < ParameterTable::count; ++i)
    {
        // The table is indexed by host parameter index.
        const auto& spec = ParameterTable::entries[(size_t) i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), spec.id);
        // Each parameter's index is its place in the table.
        EXPECT_EQ (param->getParameterIndex(), i);
        // Looking up an ID in the value tree returns the very object at that index.
        EXPECT_EQ (p->valueTreeState.getParameter (spec.id), param);
    }
}

TEST (ProcessorShell, RepeatedPreparationWithSameConfigurationIsANoOp)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 512);
    // The first preparation always marks the parameters for a resync.
    EXPECT_TRUE (p->getParameterResyncPending());
    // Cleared by hand so the next call shows whether preparation sets the mark again.
    p->clearParameterResyncPending();

    // Same sample rate and block size as before.
    p->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (p->getParameterResyncPending()) << "a no-op preparation must not re-read the parameters";

    // Only the block size changes, and that alone counts as a new configuration.
    p->prepareToPlay (44100.0, 256);
    EXPECT_TRUE (p->getParameterResyncPending()) << "a new block size is a new configuration";
}

TEST (ProcessorShell, DisplayGridAfterConstruction)
{
    auto p = makeProcessor();
    const auto& curves = p->getDisplayCurves();
    // The display grid has log positions from 0 at index 0 to 1 at index 398. There index 398 sits
    // at about 200 Hz, and index 399 lies past it at about 201.16 Hz.
    EXPECT_EQ (curves.getDisplayLogPositions()[0], 0.0f);
    EXPECT_EQ (curves.getDisplayLogPositions()[398], 1.0f);
    EXPECT_FLOAT_EQ (curves.getDisplayFrequencies()[398], 200.00002f);
    EXPECT_FLOAT_EQ (curves.getDisplayFrequencies()[399], 201.16046f);
    EXPECT_FLOAT_EQ (curves.getDipnessThreshold(), 0.9971156f);
}

// Only a display reads the dip curve, so the audio thread refreshes it only while an editor
// is open: without one it never reads as ready, and one opening brings it within 20 ms.
TEST (ProcessorShell, DipCurveRefreshedOnlyWhileADisplayIsOpen)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 480);
    // The buffer has as many channels as the processor reports for all its inputs.
    juce::AudioBuffer<float> block (p->getTotalNumInputChannels(), 480);
    juce::MidiBuffer midi;
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            // Only channel 0 gets a 0.5-amplitude sine; the other channels stay cleared.
            for (int i = 0; i < 480; ++i)
                block.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
            p->processBlock (block, midi);
        }
    };

    // Ten blocks of 480 samples at 48 kHz is 100 ms with no editor open.
    play (10);
    EXPECT_FALSE (p->getCurvesReady()) << "no editor: no refresh";

    // Open displays are counted; this is the first.
    p->displayOpened();
    // Three blocks of 480 samples is 30 ms, more than the 20 ms the refresh may take.
    play (3); // 30 ms
    EXPECT_TRUE (p->getCurvesReady());

    // The count goes from one to two and back to one. A display is still open, so refreshing must
    // continue.
    p->displayOpened(); // a second editor, then the first closes
    p->displayClosed();
    play (3);
    EXPECT_TRUE (p->getCurvesReady());

    // The count reaches zero. Within one block the curves must stop reading as ready.
    p->displayClosed();
    play (1);
    EXPECT_FALSE (p->getCurvesReady()) << "the last editor closed: what it showed is no longer kept";
}

//==============================================================================
class ProcessorState : public testing::Test
{
protected:
    // Converts a real value to normalised and sets it as a host would, with notification.
    void setParameter (const char* id, float value)
    {
        auto* param = processor->valueTreeState.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Normalised values of every parameter in host order, so a whole-state comparison is one
    // vector equality.
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (auto* param : processor->getParameters())
            v.push_back (param->getValue());
        return v;
    }

    // Each test gets a new processor through the member initializer.
    std::unique_ptr<SorvendalAudioProcessor> processor = makeProcessor();
};

TEST_F (ProcessorState, SaveRestoreSaveGivesIdenticalBytesAndValues)
{
    setParameter ("Depth", 9.3f);
    setParameter ("PeakQ", 80.5f);
    setParameter ("enrichment", 17.0f);
    setParameter ("bypass", 1.0f);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // A snapshot taken before any restore, for comparison afterwards.
    const auto expected = values();

    auto restoredInto = makeProcessor();
    // Restored into a new instance, so nothing can leak from the saving one.
    restoredInto->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    restoredInto->getStateInformation (savedAgain);

    // Equal bytes from the second save show that restore reproduced everything the first save
    // wrote.
    EXPECT_EQ (saved, savedAgain);
    // Only the four parameters set above are compared one by one; the byte equality covers the
    // rest.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (restoredInto->getParameters()[i]->getValue(), expected[(size_t) i]);
}

TEST_F (ProcessorState, InvalidStateDataChangesNothing)
{
    setParameter ("Depth", 5.0f);
    const auto before = values();

    juce::MemoryBlock good;
    // The good state is kept to make a truncated copy from.
    processor->getStateInformation (good);

    // Wraps XML with copyXmlToBinary so the case gets past the binary framing to the XML checks.
    // The XML must parse, because the result is dereferenced.
    auto xmlState = [] (const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        return block;
    };

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                                              // empty
    bad.emplace_back (good.getData(), good.getSize() / 2);           // truncated
    bad.emplace_back ("garbage garbage garbage garbage", 31);        // garbage
    // Each of these XML cases must be rejected. They have a wrong root tag, a version above 3, or
    // an attribute missing that the stated version carries. Version 3 here lacks lowLatency and
    // keyInput, version 2 lacks delta, and version 1 lacks bypass. The last two have a Depth above
    // its 18 maximum and a Depth that is not a number.
    bad.push_back (xmlState ("<OTHER version=\"1\" Depth=\"1\" PeakQ=\"40\" enrichment=\"3\" bypass=\"0\"/>"));
    bad.push_back (xmlState ("<SorvendalState version=\"4\" Depth=\"1\" PeakQ=\"40\" enrichment=\"3\" bypass=\"0\" delta=\"0\" lowLatency=\"0\" keyInput=\"0\"/>"));
    bad.push_back (xmlState ("<SorvendalState version=\"3\" Depth=\"1\" PeakQ=\"40\" enrichment=\"3\" bypass=\"0\" delta=\"0\"/>"));
    bad.push_back (xmlState ("<SorvendalState version=\"2\" Depth=\"1\" PeakQ=\"40\" enrichment=\"3\" bypass=\"0\"/>"));
    bad.push_back (xmlState ("<SorvendalState version=\"1\" Depth=\"1\" PeakQ=\"40\" enrichment=\"3\"/>"));
    bad.push_back (xmlState ("<SorvendalState version=\"1\" Depth=\"99\" PeakQ=\"40\" enrichment=\"3\" bypass=\"0\"/>"));
    bad.push_back (xmlState ("<SorvendalState version=\"1\" Depth=\"nan\" PeakQ=\"40\" enrichment=\"3\" bypass=\"0\"/>"));

    for (const auto& block : bad)
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
        // After each bad block, every value must be exactly as it was before.
        EXPECT_EQ (values(), before);
    }
    // A null pointer with a nonzero size must be ignored as well.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (values(), before);
}

TEST_F (ProcessorState, OlderStatesLoadWithTheNewSwitchesOff)
{
    // Both switches are turned on first, so the load must actively turn them off.
    setParameter ("lowLatency", 1.0f);
    setParameter ("keyInput", 1.0f);

    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML ("<SorvendalState version=\"2\" Depth=\"9\" PeakQ=\"40\" enrichment=\"80\" bypass=\"1\" delta=\"1\" program=\"Default\"/>"), old);
    processor->setStateInformation (old.getData(), (int) old.getSize());

    auto value = [&] (const char* id)
    {
        auto* param = processor->valueTreeState.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    };
    EXPECT_FLOAT_EQ (value ("Depth"), 9.0f);
    EXPECT_FLOAT_EQ (value ("PeakQ"), 40.0f);
    EXPECT_EQ (value ("bypass"), 1.0f);
    EXPECT_EQ (value ("delta"), 1.0f);
    EXPECT_EQ (value ("lowLatency"), 0.0f);
    EXPECT_EQ (value ("keyInput"), 0.0f);
}

TEST_F (ProcessorState, StatesSavedBeforeDeltaLoadWithDeltaOffAndTheDefaultProgram)
{
    // Delta and a non-default program are set first, so the load must reset both.
    setParameter ("delta", 1.0f);
    processor->setCurrentProgram (3);

    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML ("<SorvendalState version=\"1\" Depth=\"9\" PeakQ=\"40\" enrichment=\"80\" bypass=\"0\"/>"), old);
    // Version 1 state carries neither delta nor a program. Delta is turned off and the program
    // returns to 0.
    processor->setStateInformation (old.getData(), (int) old.getSize());

    auto value = [&] (const char* id)
    {
        auto* param = processor->valueTreeState.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    };
    EXPECT_FLOAT_EQ (value ("Depth"), 9.0f);
    EXPECT_FLOAT_EQ (value ("enrichment"), 80.0f);
    EXPECT_EQ (value ("delta"), 0.0f);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (ProcessorState, FactoryPresetsSetTheHostParametersAndKeepTheirName)
{
    // "Default" is the parameters' defaults.
    for (auto* param : processor->getParameters())
        setParameter (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID().toRawUTF8(), 0.0f);
    // Every parameter has just been moved off its default; choosing program 0 must restore the
    // defaults of the three sound controls.
    processor->setCurrentProgram (0);
    for (auto* id : { "Depth", "PeakQ", "enrichment" })
        EXPECT_FLOAT_EQ (processor->valueTreeState.getParameter (id)->getValue(),
                         processor->valueTreeState.getParameter (id)->getDefaultValue()) << id;

    // Records the index of each parameter change reported to listeners, which is what a host is
    // told.
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::set<int> changed;
    } hostSide;
    processor->addListener (&hostSide);

    const auto names = [&] { juce::StringArray n; for (int i = 0; i < processor->getNumPrograms(); ++i) n.add (processor->getProgramName (i)); return n; }();
    // indexOf returns the first match, so it equals i only if no earlier program has the same
    // name.
    for (int i = 0; i < processor->getNumPrograms(); ++i)
        EXPECT_EQ (names.indexOf (names[i]), i) << "program names are unique and not empty: " << names[i];

    // Set after the listener is attached, so this change appears as index 3.
    setParameter ("bypass", 1.0f);
    processor->setCurrentProgram (6);
    processor->removeListener (&hostSide);

    EXPECT_EQ (processor->getCurrentProgram(), 6);
    // Indices 0 to 2 come from the preset and 3 from the bypass change above. The preset reports
    // no change to delta, lowLatency or keyInput.
    EXPECT_EQ (hostSide.changed, (std::set<int> { 0, 1, 2, 3 })) << "the host hears the three sound controls (and the bypass set above)";
    EXPECT_EQ (processor->valueTreeState.getParameter ("bypass")->getValue(), 1.0f) << "a preset never switches bypass";

    // Tweaks after choosing survive a save and restore, and so does the program's name.
    setParameter ("Depth", 7.5f);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    auto restored = makeProcessor();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored->getCurrentProgram(), 6);
    EXPECT_FLOAT_EQ (restored->valueTreeState.getParameter ("Depth")->getValue(),
                     processor->valueTreeState.getParameter ("Depth")->getValue());

    // An index past the last program is ignored.
    processor->setCurrentProgram (99); // out of range: nothing changes
    EXPECT_EQ (processor->getCurrentProgram(), 6);
}
