// The whole window on a real processor: layout, background, bypass by a click on the
// display, knob resync after preparation, and a snapshot after real audio.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "SorvendalBinaryData.h"
#include "processor/OfflinePriming.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "ui/DigiDisplay.h"
#include "ui/EditorSnapshot.h"
#include "ui/PluginEditor.h"
#include "ui/SpectralMeter.h"

#include <cmath>

using editortest::brightness;

namespace
{
// Collects only the direct children of the parent that cast to the type, in the parent's child
// order, so callers that index the result rely on the order in which the panel adds its children.
template <typename ComponentType>
std::vector<ComponentType*> childrenOfType (juce::Component& parent)
{
    std::vector<ComponentType*> found;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<ComponentType*> (child))
            found.push_back (c);
    return found;
}

// The plain value is first mapped into 0..1 by the parameter's own range and then set with host
// notification, so attachments and processor listeners hear of it. The id must name a parameter of
// the tree state.
void setParameter (SorvendalAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Reads the parameter in plain units, not normalised: a switch reads 0 or 1 and the Q knob reads,
// for example, 88.
float parameterValue (SorvendalAudioProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

// Calls mouseDown directly with a built event, bypassing the desktop, so only what the component
// does on a press is exercised; no mouseUp follows. The point is 30 % across and 60 % down, which
// on the 626 by 115 display is about (187.8, 69).
void pressOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre ((float) c.getWidth() * 0.3f, (float) c.getHeight() * 0.6f);
    c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f,
                                   0.0f, 0.0f, &c, &c, now, centre, now, 1, false));
}

/** Counts parameter changes reported to the host. */
struct HostListener final : juce::AudioProcessorListener
{
    // Incremented once per host notification; tests compare it with exact counts, such as one per
    // click on the display and none during a knob resync.
    int parameterChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    // Overridden only because the listener interface requires it; structural changes are not
    // counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// Each test gets a fresh processor, and the editor exists only after open(), so a test can set
// parameters, restore state or prepare first. The editor is declared after the processor, so it is
// destroyed before it.
struct EditorFixture : ::testing::Test
{
    SorvendalAudioProcessor processor;
    std::unique_ptr<SorvendalAudioProcessorEditor> editor;

    // The new editor is built before the old one is released, so two editors briefly share the
    // processor when open() is called twice.
    void open() { editor = std::make_unique<SorvendalAudioProcessorEditor> (processor); }

    juce::Component& panel() { return editor->getPanel(); }
    // The spectral display is taken as the first such child and the output level as the second
    // readout; the first readout is read directly where tests need it.
    SpectralMeter& meter() { return *childrenOfType<SpectralMeter> (panel()).at (0); }
    DigiDisplay& outputReadout() { return *childrenOfType<DigiDisplay> (panel()).at (1); }
    std::vector<juce::Slider*> knobs() { return childrenOfType<juce::Slider> (panel()); }
    std::vector<juce::Button*> buttons() { return childrenOfType<juce::Button> (panel()); }
};
} // namespace

TEST_F (EditorFixture, ChildrenSitAtTheirPlacesAndTheBypassButtonIsHidden)
{
    open();
    // Today's size, 110 % of the picture, for a processor whose user never chose one.
    EXPECT_EQ (editor->getWidth(), 715);
    // 650 by 240 at 110 % gives 715 by 264, while the panel below keeps its unscaled 650 by 240
    // bounds; the resize test checks that it still covers the window.
    EXPECT_EQ (editor->getHeight(), 264);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 650, 240));

    // The display starts 13 pixels in, the same offset the spectrum mapping in the snapshot test
    // adds to its x positions.
    EXPECT_EQ (meter().getBounds(), juce::Rectangle<int> (13, 63, 626, 115));

    const auto readouts = childrenOfType<DigiDisplay> (panel());
    ASSERT_EQ (readouts.size(), 2u);
    EXPECT_EQ (readouts[0]->getBounds(), juce::Rectangle<int> (365, 10, 53, 16));
    // Two 53-pixel readouts side by side with a 3-pixel gap.
    EXPECT_EQ (readouts[1]->getBounds(), juce::Rectangle<int> (421, 10, 53, 16));

    // In child order the knobs are depth, peak Q and enrichment, as the resync test's values show;
    // the middle one is smaller and sits lower.
    const auto sliders = knobs();
    ASSERT_EQ (sliders.size(), 3u);
    EXPECT_EQ (sliders[0]->getBounds(), juce::Rectangle<int> (158, 176, 68, 68));
    EXPECT_EQ (sliders[1]->getBounds(), juce::Rectangle<int> (246, 186, 48, 48));
    EXPECT_EQ (sliders[2]->getBounds(), juce::Rectangle<int> (365, 176, 68, 68));
    for (auto* s : sliders)
        EXPECT_EQ (s->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // The knobs are bound: moving a parameter moves its knob.
    setParameter (processor, ParameterIds::peakQ, 90.0f);
    // Checked without pumping messages, so setting the parameter from the message thread must move
    // its knob at once.
    EXPECT_DOUBLE_EQ (sliders[1]->getValue(), 90.0);

    // The bypass button is hidden (the display's click drives it); the three switches are shown.
    const auto all = buttons();
    // In child order the hidden bypass button comes first, then the three visible switches named
    // below.
    ASSERT_EQ (all.size(), 4u);
    EXPECT_FALSE (all[0]->isVisible());
    const char* names[] = { "Listen to change", "Low latency", "Key" };
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_TRUE (all[i]->isVisible());
        EXPECT_EQ (all[i]->getButtonText(), names[i - 1]);
    }
}

TEST_F (EditorFixture, SwitchesFollowAndDriveTheirParameters)
{
    open();
    // Each switch is driven by its own parameter; all three start off in a fresh processor.
    for (const auto& [name, id] : { std::pair { "Listen to change", ParameterIds::delta },
                                    std::pair { "Low latency", ParameterIds::lowLatency },
                                    std::pair { "Key", ParameterIds::keyInput } })
    {
        SCOPED_TRACE (name);
        juce::ToggleButton* toggle = nullptr;
        for (auto* b : buttons())
            if (b->getButtonText() == name)
                toggle = dynamic_cast<juce::ToggleButton*> (b);
        ASSERT_NE (toggle, nullptr);
        EXPECT_FALSE (toggle->getToggleState());

        setParameter (processor, id, 1.0f);
        // Pumping lets any asynchronous update reach the switch before its state is read.
        editortest::pumpMessages (200);
        EXPECT_TRUE (toggle->getToggleState()) << "the parameter shows on the switch";

        // Its lamp lights: the switch draws differently on and off.
        auto pictureOf = [&] { return toggle->createComponentSnapshot (toggle->getLocalBounds()); };
        const auto on = pictureOf();
        // triggerClick delivers the click through the message queue, so the pump after it is
        // needed before the parameter changes.
        toggle->triggerClick();
        editortest::pumpMessages (200);
        EXPECT_EQ (parameterValue (processor, id), 0.0f) << "a click switches the parameter";
        const auto off = pictureOf();

        int differing = 0;
        for (int y = 0; y < on.getHeight(); ++y)
            for (int x = 0; x < on.getWidth(); ++x)
                differing += on.getPixelAt (x, y) != off.getPixelAt (x, y) ? 1 : 0;
        // More than 20 differing pixels is required, so a change of a few stray pixels does not
        // count as the lamp lighting.
        EXPECT_GT (differing, 20);
    }
}

// paint() draws only the panel's own background, not its children, into an image of the panel's
// unscaled size.
TEST_F (EditorFixture, BackgroundIsThePictureDrawnAtHalfSize)
{
    open();
    juce::Image window (juce::Image::RGB, 650, 240, true);
    {
        juce::Graphics g (window);
        panel().paint (g);
    }

    const auto picture = juce::ImageFileFormat::loadFrom (SorvendalBinaryData::background_jpg,
                                                          (size_t) SorvendalBinaryData::background_jpgSize);
    // The picture is twice the panel in each direction (1300 columns, as the clamp shows), so
    // drawing it at half size should match its 2 by 2 block averages.
    ASSERT_TRUE (picture.isValid());

    // Mean difference against the picture's 2 x 2 averages, and against a copy one editor pixel off.
    const auto meanDifference = [&] (int shift)
    {
        double sum = 0;
        int count = 0;
        // Every third pixel from 2 to 236 rows and 2 to 647 columns: 79 rows by 216 columns, 17064
        // samples.
        for (int y = 2; y < 238; y += 3)
            for (int x = 2; x < 648; x += 3)
            {
                // A shift of one editor pixel moves two picture columns; rows reach at most 2 x
                // 236 + 1 = 473, inside the picture's 480.
                const auto sx = 2 * (x + shift), sy = 2 * y;
                float average = 0;
                for (auto [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
                    average += brightness (picture.getPixelAt (juce::jlimit (0, 1299, sx + dx), sy + dy)) / 4.0f;
                sum += std::abs (brightness (window.getPixelAt (x, y)) - average);
                ++count;
            }
        return sum / count;
    };

    EXPECT_LT (meanDifference (0), 2.0);
    // A copy one pixel off must differ at least twice as much, so a nearly uniform picture cannot
    // pass by matching everywhere.
    EXPECT_GT (meanDifference (1), 2.0 * meanDifference (0));
}

TEST_F (EditorFixture, NothingBreaksBeforeTheProcessorWasEverPrepared)
{
    open();
    // A poll and a full paint must cope with no sample rate, no bins and no measured level.
    editor->pollProcessor();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 715);
    // Nothing measured yet reads as silence, not as a level of -200.
    EXPECT_EQ (outputReadout().text, "-inf");
    EXPECT_EQ (childrenOfType<DigiDisplay> (panel())[0]->text, "-inf");
}

TEST (EditorReadout, LoudnessFormatShowsTheMetersFloorAsMinusInfinity)
{
    struct Case { float db; const char* text; };
    // -200 dB and anything below reads as "-inf"; values just above, like -199.96, still print and
    // round to "-200.0". One decimal is shown and the sign of a rounded -0.04 is kept.
    for (const auto& c : { Case { -200.0f, "-inf" }, Case { -320.0f, "-inf" }, Case { -199.96f, "-200.0" },
                           Case { -23.04f, "-23.0" }, Case { -0.04f, "-0.0" }, Case { 1.26f, "1.3" } })
        EXPECT_EQ (SorvendalAudioProcessorEditor::formatLoudness (c.db), juce::String (c.text)) << c.db;
}

TEST_F (EditorFixture, DigitalSilenceReadsMinusInfinityAndStopsRepainting)
{
    constexpr double sampleRate = 48000.0;
    // 480 samples at 48 kHz is 10 ms, so each tick of two blocks covers 20 ms, one poll at 50 Hz.
    constexpr int blockSize = 480;
    ASSERT_TRUE (layOutAndPrepare (processor, sampleRate, blockSize, 2));
    open();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto tick = [&] (bool tone)
    {
        for (int b = 0; b < 2; ++b)
        {
            buffer.clear();
            if (tone)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (0, i, 0.3f * std::sin (0.0072f * (float) i));
            processor.processBlock (buffer, midi);
        }
        editor->pollProcessor();
        // The snapshot makes the editor paint after each poll, as the host would between polls.
        editor->createComponentSnapshot (editor->getLocalBounds());
    };

    // 50 ticks, one second of tone, before the level reading is expected.
    for (int i = 0; i < 50; ++i)
        tick (true);
    EXPECT_NE (outputReadout().text, "-inf");

    // Five seconds of digital silence: the meters reach their floor and the trail settles.
    for (int i = 0; i < 250; ++i)
        tick (false);

    EXPECT_EQ (childrenOfType<DigiDisplay> (panel())[0]->text, "-inf");
    EXPECT_EQ (outputReadout().text, "-inf");
    // After the paint, the display reports nothing new to draw.
    EXPECT_FALSE (meter().hasNewContent());
    EXPECT_LT (editor->getPollRateHz(), 50);   // nothing moves, so the window polls less often

    // A change that shows, such as bypass, is painted at the next poll and brings the full rate back.
    const auto idle = editor->createComponentSnapshot (editor->getLocalBounds());
    setParameter (processor, ParameterIds::bypass, 1.0f);
    // The bypass change marks the display at once, before any poll.
    EXPECT_TRUE (meter().hasNewContent());
    tick (false);
    EXPECT_FALSE (meter().hasNewContent());
    EXPECT_EQ (editor->getPollRateHz(), 50);
    const auto veiled = editor->createComponentSnapshot (editor->getLocalBounds());
    // The display is mapped into editor coordinates because the snapshots are taken at the
    // window's 110 % size.
    const auto display = editor->getLocalArea (&meter(), meter().getLocalBounds());
    int veiledPixels = 0;
    for (int y = display.getY(); y < display.getBottom(); ++y)
        for (int x = display.getX(); x < display.getRight(); ++x)
            veiledPixels += idle.getPixelAt (x, y) != veiled.getPixelAt (x, y) ? 1 : 0;
    // More than a tenth of the display area must change between the idle and the bypassed picture.
    EXPECT_GT (veiledPixels, display.getWidth() * display.getHeight() / 10);   // the black field stays black

    // Audio after silence is shown at the full rate too.
    for (int i = 0; i < 50; ++i)
        tick (false);
    // 50 silent ticks, one second, bring the lowered rate back before the tone is tried.
    ASSERT_LT (editor->getPollRateHz(), 50);
    tick (true);
    // A single tick of tone is enough to restore the full rate.
    EXPECT_EQ (editor->getPollRateHz(), 50);
}

TEST_F (EditorFixture, OpeningWhileBypassedShowsTheVeilAndNoOutputReading)
{
    setParameter (processor, ParameterIds::bypass, 1.0f);
    open();
    // The veil and the "N/A" come from the state at construction, before any poll.
    EXPECT_TRUE (meter().bypassed);
    EXPECT_EQ (outputReadout().text, "N/A");

    editor->pollProcessor();
    // A poll must not replace "N/A" with a level while bypassed.
    EXPECT_EQ (outputReadout().text, "N/A");
}

TEST_F (EditorFixture, ClickOnTheDisplayTogglesBypassAndBack)
{
    open();
    ASSERT_FALSE (processor.getBypassFlag());
    HostListener host;
    processor.addListener (&host);

    // The hidden bypass button is not clicked; the press on the display alone has to change the
    // parameter.
    pressOn (meter());
    editortest::pumpMessages (200);
    EXPECT_EQ (parameterValue (processor, ParameterIds::bypass), 1.0f);
    EXPECT_TRUE (processor.getBypassFlag());
    EXPECT_TRUE (meter().bypassed);
    EXPECT_EQ (outputReadout().text, "N/A");
    // Exactly one host notification per click.
    EXPECT_EQ (host.parameterChanges, 1);

    pressOn (meter());
    editortest::pumpMessages (200);
    EXPECT_EQ (parameterValue (processor, ParameterIds::bypass), 0.0f);
    EXPECT_FALSE (meter().bypassed);
    // The output readout returns to a level text, such as "-inf" for a processor never prepared.
    EXPECT_NE (outputReadout().text, "N/A");

    // The listener is a local object, so it is removed before it goes out of scope.
    processor.removeListener (&host);
}

TEST_F (EditorFixture, PreparationResyncsKnobsWithoutTouchingTheUsersSettings)
{
    setParameter (processor, ParameterIds::depth, 11.5f);
    setParameter (processor, ParameterIds::peakQ, 88.0f);
    setParameter (processor, ParameterIds::enrichment, 5.0f);
    open();

    // A knob that has drifted from its parameter (as after a state change behind its back).
    auto sliders = knobs();
    // Moved without notification, so the depth parameter stays at 11.5 while the knob shows 3.
    sliders[0]->setValue (3.0, juce::dontSendNotification);

    HostListener host;
    processor.addListener (&host);
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    // Preparation marks a resync pending; the editor performs it at its next poll.
    processor.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (processor.getParameterResyncPending());

    editor->pollProcessor();
    editortest::pumpMessages (100);

    EXPECT_FALSE (processor.getParameterResyncPending());
    // No host notification: the resync moves knobs to the parameters and writes no parameter.
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::depth), 11.5f);
    EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::peakQ), 88.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::enrichment), 5.0f);
    // The drifted knob is back at its parameter's 11.5; the other two hold their values.
    EXPECT_NEAR (sliders[0]->getValue(), 11.5, 1e-4);
    EXPECT_NEAR (sliders[1]->getValue(), 88.0, 1e-4);
    EXPECT_NEAR (sliders[2]->getValue(), 5.0, 1e-4);

    processor.removeListener (&host);
}

TEST_F (EditorFixture, BinLayoutIsTakenOverAfterPreparation)
{
    // Preparing at 44.1 kHz lays out new analysis bins and flags the change for the editor.
    ASSERT_TRUE (layOutAndPrepare (processor, 44100.0, 512, 2));
    ASSERT_TRUE (processor.getBinLayoutChanged());
    open();
    editor->pollProcessor();

    // The poll takes over the layout and clears the flag.
    EXPECT_FALSE (processor.getBinLayoutChanged());
    const int n = processor.getLowBinLimit();
    const auto& positions = meter().binPositions;
    ASSERT_GE ((int) positions.size(), n + 3);
    // Each bin position is its frequency in decades above 20 Hz, for example about 0.439 for 55
    // Hz, checked for bins 1 to n + 2.
    for (int j = 1; j <= n + 2; ++j)
        EXPECT_NEAR (positions[(size_t) j], std::log10 (processor.getBinFrequencies()[(size_t) j] / 20.0), 1e-5) << j;
    EXPECT_EQ (meter().lowBinLimit, n);
    // The display reads the same spectrum and dip curve data the processor publishes.
    EXPECT_EQ (meter().powerSpectrum, processor.getPowerSpectrum());
    EXPECT_EQ (meter().dipCurve, processor.getDipCurve());
}

TEST_F (EditorFixture, SnapshotAfterRealAudioShowsTheProcessorsData)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 441;   // one 10 ms block, two per tick
    // 441 samples at 44.1 kHz is 10 ms; 100 warm-up ticks below make two seconds of audio.
    ASSERT_TRUE (layOutAndPrepare (processor, sampleRate, blockSize, 2));
    setParameter (processor, ParameterIds::depth, 9.0f);
    setParameter (processor, ParameterIds::enrichment, 70.0f);

    // A bass line's fundamental at 55 Hz with its second harmonic and a little noise.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // A fixed seed makes the noise, at most about 0.005 either way, the same in every run.
    juce::Random random (7);
    double phase = 0.0;
    const auto processTick = [&]
    {
        for (int b = 0; b < 2; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = (float) (0.35 * std::sin (phase) + 0.12 * std::sin (2.0 * phase)
                                        + 0.01 * (random.nextFloat() - 0.5f));
                // The phase is carried across blocks in double precision, so the 55 Hz tone runs
                // on without a break.
                phase += juce::MathConstants<double>::twoPi * 55.0 / sampleRate;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            processor.processBlock (buffer, midi);
        }
    };

    for (int i = 0; i < 100; ++i)
        processTick();

    const auto image = renderEditorSnapshot (processor, 30, processTick);
    ASSERT_EQ (image.getWidth(), 650);
    // The snapshot has the panel's unscaled 650 by 240 size, so pixel positions below use the
    // unscaled layout.
    ASSERT_EQ (image.getHeight(), 240);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sorvendal-editor-snapshot.png");
    // Removed first so a failed write leaves no picture from an earlier run.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    std::cout << "editor snapshot: " << file.getFullPathName() << std::endl;

    // The strongest analysed bin appears as the grey spectrum curve where the level mapping puts it.
    const int n = processor.getLowBinLimit();
    const float* power = processor.getPowerSpectrum();
    int peak = 2;
    // The search runs over bins 2 to n + 1, starting from bin 2.
    for (int j = 2; j <= n + 1; ++j)
        if (power[j] > power[peak])
            peak = j;

    // Below 1e-7 the peak maps to v = 1 - 7/9, about 0.22, near the bottom of the display, and is
    // not checked.
    if (power[peak] > 1.0e-7f)
    {
        // Nine decades are mapped onto the height: a power of 1 gives v = 1 and 1e-9 gives v = 0.
        const float v = juce::jlimit (0.0f, 1.0f, std::log10 (power[peak]) / 9.0f + 1.0f);
        // 618 pixels per decade from 20 Hz plus 3: a bin at 55 Hz gives 0.439 x 618 + 3, about
        // 274.5, rounded to 275, so x = 288; 200 Hz would reach 13 + 621 = 634.
        const int x = 13 + juce::roundToInt ((float) std::log10 (processor.getBinFrequencies()[(size_t) peak] / 20.0) * 618.0f + 3.0f);
        // v = 1 gives y = 63 + 2 = 65; v = 0 gives 63 + 117 = 180, which the search below clamps
        // to row 176.
        const int y = 63 + juce::roundToInt ((1.0f - v) * 115.0f + 2.0f);
        float brightest = 0.0f;
        for (int dy = -3; dy <= 3; ++dy)
            brightest = std::max (brightest, brightness (image.getPixelAt (x, juce::jlimit (64, 176, y + dy))));
        EXPECT_GT (brightest, 80.0f) << "spectrum peak at bin " << peak;
    }

    // Once the processor has published its curves, the dip curve is drawn somewhere in the display.
    if (processor.getCurvesReady())
    {
        int yellow = 0;
        for (int y = 64; y < 177; ++y)
            for (int x = 14; x < 638; ++x)
                yellow += editortest::isYellow (image.getPixelAt (x, y)) ? 1 : 0;
        // More than 300 yellow pixels must appear in the interior of the display.
        EXPECT_GT (yellow, 300);
    }
}

//==============================================================================
namespace
{
juce::MemoryBlock stateWithScale (SorvendalAudioProcessor& p, const char* scaleText)
{
    // The processor's own state with the size attribute replaced, or removed for nullptr.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // nullptr removes the attribute; any other text, even an empty or invalid one, is written as
    // it is.
    if (scaleText == nullptr)
        xml->removeAttribute ("editorScale");
    else
        xml->setAttribute ("editorScale", scaleText);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}
} // namespace

TEST_F (EditorFixture, ResizesFrom75To200PercentKeepingItsProportions)
{
    open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // 75 %: 650 x 0.75 = 487.5, rounded up to 488, and 240 x 0.75 = 180; the maximum 1300 by 480
    // is 200 %.
    EXPECT_EQ (constrainer->getMinimumWidth(), 488);
    EXPECT_EQ (constrainer->getMinimumHeight(), 180);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1300);
    EXPECT_EQ (constrainer->getMaximumHeight(), 480);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 650.0 / 240.0, 1e-9);

    // What a host or the corner asks for is brought inside the limits with the proportions kept.
    struct Case { int w, h; };
    // Too small, too large, too flat, too tall, and one close to the proportions.
    for (const auto& c : { Case { 100, 40 }, Case { 5000, 2000 }, Case { 900, 200 }, Case { 800, 600 }, Case { 1000, 369 } })
    {
        editor->setBoundsConstrained ({ 0, 0, c.w, c.h });
        SCOPED_TRACE (editor->getBounds().toString());
        EXPECT_GE (editor->getWidth(), 488);
        EXPECT_LE (editor->getWidth(), 1300);
        // A tolerance of 0.02 allows the rounding of whole-pixel sizes, for example 1000 / 369,
        // about 2.710 against 2.708.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 650.0 / 240.0, 0.02);
        // The panel fills the window.
        const auto covered = editor->getLocalArea (&panel(), panel().getLocalBounds().toFloat());
        EXPECT_NEAR (covered.getRight(), editor->getWidth(), 0.01);
        EXPECT_NEAR (covered.getBottom(), editor->getHeight(), 0.01);
    }
}

TEST_F (EditorFixture, ChosenSizeIsKeptAcrossCloseAndReopenAndInTheSavedState)
{
    open();
    editor->setSize (975, 360);   // 150 %, as the corner or the host leaves it
    // Setting the size directly stores the scale in the processor: 975 / 650 = 1.5.
    EXPECT_FLOAT_EQ (processor.getEditorScale(), 1.5f);
    editor.reset();

    open();
    // A new editor opens at the stored 150 %.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 975, 360));
    editor.reset();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    SorvendalAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (restored.getEditorScale(), 1.5f);
    SorvendalAudioProcessorEditor reopened (restored);
    EXPECT_EQ (reopened.getWidth(), 975);
    EXPECT_EQ (reopened.getHeight(), 360);

    // A state restored while the window is open brings its size on the next tick.
    auto other = stateWithScale (processor, "2");
    restored.setStateInformation (other.getData(), (int) other.getSize());
    reopened.pollProcessor();
    // Scale 2 gives the 200 % maximum, 1300 by 480, after one poll of the open window.
    EXPECT_EQ (reopened.getWidth(), 1300);
    EXPECT_EQ (reopened.getHeight(), 480);
}

TEST_F (EditorFixture, StatesWithoutASizeOpenAtTodaysSizeAndADamagedSizeChangesNothing)
{
    // A damaged size keeps the window as it was, so restoring it changes nothing that is saved
    // next (as for any other damage), while the parameters are still restored.
    setParameter (processor, ParameterIds::depth, 7.0f);
    struct Case { const char* text; float scale; };
    // No attribute gives today's 110 %; text that is empty, not a number, infinite, or outside
    // 0.75 to 2 keeps the prior 1.7; valid values are taken as they are.
    const Case cases[] = { { nullptr, 1.1f }, { "", 1.7f }, { "big", 1.7f }, { "nan", 1.7f }, { "1e999", 1.7f },
                           { "0.1", 1.7f }, { "-3", 1.7f }, { "40", 1.7f }, { "1.25", 1.25f }, { "0.75", 0.75f },
                           { "2", 2.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text == nullptr ? "no attribute" : c.text);
        const auto state = stateWithScale (processor, c.text);
        SorvendalAudioProcessor p;
        p.setEditorScale (1.7f);   // whatever the instance had before
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FLOAT_EQ (p.getEditorScale(), c.scale);
        // The parameters are restored whatever the size says.
        EXPECT_FLOAT_EQ (parameterValue (p, ParameterIds::depth), 7.0f);

        SorvendalAudioProcessorEditor e (p);
        // The window size for each scale comes from the editor's own mapping, so only the
        // agreement of state and window is checked here.
        const auto expected = SorvendalAudioProcessorEditor::windowSizeFor (c.scale);
        EXPECT_EQ (e.getWidth(), expected.x);
        EXPECT_EQ (e.getHeight(), expected.y);
    }
}

TEST_F (EditorFixture, EveryControlLiesInsideTheWindowAndNoTwoOverlapAtEverySize)
{
    for (const float scale : { 0.75f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The scale is set on the processor before open(), so the editor is built at that size.
        processor.setEditorScale (scale);
        open();
        const auto window = editor->getLocalBounds().toFloat();

        // Every visible control, and the resize corner, in window coordinates.
        std::vector<std::pair<juce::String, juce::Rectangle<float>>> placed;
        // A knob is seen, and takes the mouse, in the round part of its square.
        for (auto* c : panel().getChildren())
            if (c->isVisible())
            {
                // Knobs are placed by their round area, other controls by their whole bounds, all
                // mapped into window coordinates.
                const auto* knob = dynamic_cast<KnobSlider*> (c);
                // The child's index is appended so two controls of the same type get different
                // labels.
                placed.emplace_back (typeid (*c).name() + juce::String (placed.size()),
                                     editor->getLocalArea (c, knob != nullptr ? knob->getKnobArea() : c->getLocalBounds().toFloat()));
            }
        // Any visible editor child besides the panel is counted as the resize corner.
        for (auto* c : editor->getChildren())
            if (c != &panel() && c->isVisible())
                placed.emplace_back ("corner", c->getBounds().toFloat());
        ASSERT_EQ (placed.size(), 10u) << "display, two readouts, three knobs, three switches, the corner";

        for (size_t i = 0; i < placed.size(); ++i)
        {
            EXPECT_TRUE (window.contains (placed[i].second)) << placed[i].first << " " << placed[i].second.toString();
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE (placed[i].second.intersects (placed[j].second))
                    << placed[i].first << " " << placed[i].second.toString() << " overlaps "
                    << placed[j].first << " " << placed[j].second.toString();
        }

        // For looking at: the window at this size after a few ticks of a tone.
        const auto image = renderEditorSnapshot (processor, 3, {}, scale);
        EXPECT_EQ (image.getWidth(), editor->getWidth());
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("sorvendal-editor-" + juce::String (juce::roundToInt (scale * 100)) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
        // Destroyed before the next scale is set, so each size gets a freshly built window.
        editor.reset();
    }
}
