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
template <typename ComponentType>
std::vector<ComponentType*> childrenOfType (juce::Component& parent)
{
    std::vector<ComponentType*> found;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<ComponentType*> (child))
            found.push_back (c);
    return found;
}

void setParameter (SorvendalAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float parameterValue (SorvendalAudioProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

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
    int parameterChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

struct EditorFixture : ::testing::Test
{
    SorvendalAudioProcessor processor;
    std::unique_ptr<SorvendalAudioProcessorEditor> editor;

    void open() { editor = std::make_unique<SorvendalAudioProcessorEditor> (processor); }

    SpectralMeter& meter() { return *childrenOfType<SpectralMeter> (*editor).at (0); }
    DigiDisplay& outputReadout() { return *childrenOfType<DigiDisplay> (*editor).at (1); }
    std::vector<juce::Slider*> knobs() { return childrenOfType<juce::Slider> (*editor); }
};
} // namespace

TEST_F (EditorFixture, ChildrenSitAtTheirPlacesAndTheBypassButtonIsHidden)
{
    open();
    EXPECT_EQ (editor->getWidth(), 650);
    EXPECT_EQ (editor->getHeight(), 240);
    EXPECT_FALSE (editor->isResizable());

    EXPECT_EQ (meter().getBounds(), juce::Rectangle<int> (13, 63, 626, 115));

    const auto readouts = childrenOfType<DigiDisplay> (*editor);
    ASSERT_EQ (readouts.size(), 2u);
    EXPECT_EQ (readouts[0]->getBounds(), juce::Rectangle<int> (365, 10, 53, 16));
    EXPECT_EQ (readouts[1]->getBounds(), juce::Rectangle<int> (421, 10, 53, 16));

    const auto sliders = knobs();
    ASSERT_EQ (sliders.size(), 3u);
    EXPECT_EQ (sliders[0]->getBounds(), juce::Rectangle<int> (158, 176, 68, 68));
    EXPECT_EQ (sliders[1]->getBounds(), juce::Rectangle<int> (246, 186, 48, 48));
    EXPECT_EQ (sliders[2]->getBounds(), juce::Rectangle<int> (365, 176, 68, 68));
    for (auto* s : sliders)
        EXPECT_EQ (s->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // The knobs are bound: moving a parameter moves its knob.
    setParameter (processor, ParameterIds::peakQ, 90.0f);
    EXPECT_DOUBLE_EQ (sliders[1]->getValue(), 90.0);

    // The bypass button is hidden (the display's click drives it); "Listen to change" is shown.
    const auto buttons = childrenOfType<juce::Button> (*editor);
    ASSERT_EQ (buttons.size(), 2u);
    EXPECT_FALSE (buttons[0]->isVisible());
    EXPECT_TRUE (buttons[1]->isVisible());
    EXPECT_EQ (buttons[1]->getButtonText(), "Listen to change");
    EXPECT_EQ (buttons[1]->getBounds(), juce::Rectangle<int> (542, 199, 100, 33));
}

TEST_F (EditorFixture, ListenToChangeSwitchFollowsAndDrivesItsParameter)
{
    open();
    auto* toggle = dynamic_cast<juce::ToggleButton*> (childrenOfType<juce::Button> (*editor).at (1));
    ASSERT_NE (toggle, nullptr);
    EXPECT_FALSE (toggle->getToggleState());

    setParameter (processor, ParameterIds::delta, 1.0f);
    editortest::pumpMessages (200);
    EXPECT_TRUE (toggle->getToggleState()) << "host automation shows on the switch";

    // Its lamp lights: the switch draws differently on and off.
    auto pictureOf = [&] { return toggle->createComponentSnapshot (toggle->getLocalBounds()); };
    const auto on = pictureOf();
    toggle->triggerClick();
    editortest::pumpMessages (200);
    EXPECT_EQ (parameterValue (processor, ParameterIds::delta), 0.0f) << "a click switches the parameter";
    const auto off = pictureOf();

    int differing = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            differing += on.getPixelAt (x, y) != off.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);
}

TEST_F (EditorFixture, BackgroundIsThePictureDrawnAtHalfSize)
{
    open();
    juce::Image window (juce::Image::RGB, 650, 240, true);
    {
        juce::Graphics g (window);
        editor->paint (g);
    }

    const auto picture = juce::ImageFileFormat::loadFrom (SorvendalBinaryData::background_jpg,
                                                          (size_t) SorvendalBinaryData::background_jpgSize);
    ASSERT_TRUE (picture.isValid());

    // Mean difference against the picture's 2 x 2 averages, and against a copy one editor pixel off.
    const auto meanDifference = [&] (int shift)
    {
        double sum = 0;
        int count = 0;
        for (int y = 2; y < 238; y += 3)
            for (int x = 2; x < 648; x += 3)
            {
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
    EXPECT_GT (meanDifference (1), 2.0 * meanDifference (0));
}

TEST_F (EditorFixture, NothingBreaksBeforeTheProcessorWasEverPrepared)
{
    open();
    editor->pollProcessor();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 650);
    // Nothing measured yet reads as silence, not as a level of -200.
    EXPECT_EQ (outputReadout().text, "-inf");
    EXPECT_EQ (childrenOfType<DigiDisplay> (*editor)[0]->text, "-inf");
}

TEST (EditorReadout, LoudnessFormatShowsTheMetersFloorAsMinusInfinity)
{
    struct Case { float db; const char* text; };
    for (const auto& c : { Case { -200.0f, "-inf" }, Case { -320.0f, "-inf" }, Case { -199.96f, "-200.0" },
                           Case { -23.04f, "-23.0" }, Case { -0.04f, "-0.0" }, Case { 1.26f, "1.3" } })
        EXPECT_EQ (SorvendalAudioProcessorEditor::formatLoudness (c.db), juce::String (c.text)) << c.db;
}

TEST_F (EditorFixture, DigitalSilenceReadsMinusInfinityAndStopsRepainting)
{
    constexpr double sampleRate = 48000.0;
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
        editor->createComponentSnapshot (editor->getLocalBounds());
    };

    for (int i = 0; i < 50; ++i)
        tick (true);
    EXPECT_NE (outputReadout().text, "-inf");

    // Five seconds of digital silence: the meters reach their floor and the trail settles.
    for (int i = 0; i < 250; ++i)
        tick (false);

    EXPECT_EQ (childrenOfType<DigiDisplay> (*editor)[0]->text, "-inf");
    EXPECT_EQ (outputReadout().text, "-inf");
    EXPECT_FALSE (meter().hasNewContent());

    // A change that shows, such as bypass, brings the repaints back.
    setParameter (processor, ParameterIds::bypass, 1.0f);
    EXPECT_TRUE (meter().hasNewContent());
}

TEST_F (EditorFixture, OpeningWhileBypassedShowsTheVeilAndNoOutputReading)
{
    setParameter (processor, ParameterIds::bypass, 1.0f);
    open();
    EXPECT_TRUE (meter().bypassed);
    EXPECT_EQ (outputReadout().text, "N/A");

    editor->pollProcessor();
    EXPECT_EQ (outputReadout().text, "N/A");
}

TEST_F (EditorFixture, ClickOnTheDisplayTogglesBypassAndBack)
{
    open();
    ASSERT_FALSE (processor.getBypassFlag());
    HostListener host;
    processor.addListener (&host);

    pressOn (meter());
    editortest::pumpMessages (200);
    EXPECT_EQ (parameterValue (processor, ParameterIds::bypass), 1.0f);
    EXPECT_TRUE (processor.getBypassFlag());
    EXPECT_TRUE (meter().bypassed);
    EXPECT_EQ (outputReadout().text, "N/A");
    EXPECT_EQ (host.parameterChanges, 1);

    pressOn (meter());
    editortest::pumpMessages (200);
    EXPECT_EQ (parameterValue (processor, ParameterIds::bypass), 0.0f);
    EXPECT_FALSE (meter().bypassed);
    EXPECT_NE (outputReadout().text, "N/A");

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
    sliders[0]->setValue (3.0, juce::dontSendNotification);

    HostListener host;
    processor.addListener (&host);
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (processor.getParameterResyncPending());

    editor->pollProcessor();
    editortest::pumpMessages (100);

    EXPECT_FALSE (processor.getParameterResyncPending());
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::depth), 11.5f);
    EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::peakQ), 88.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::enrichment), 5.0f);
    EXPECT_NEAR (sliders[0]->getValue(), 11.5, 1e-4);
    EXPECT_NEAR (sliders[1]->getValue(), 88.0, 1e-4);
    EXPECT_NEAR (sliders[2]->getValue(), 5.0, 1e-4);

    processor.removeListener (&host);
}

TEST_F (EditorFixture, BinLayoutIsTakenOverAfterPreparation)
{
    ASSERT_TRUE (layOutAndPrepare (processor, 44100.0, 512, 2));
    ASSERT_TRUE (processor.getBinLayoutChanged());
    open();
    editor->pollProcessor();

    EXPECT_FALSE (processor.getBinLayoutChanged());
    const int n = processor.getLowBinLimit();
    const auto& positions = meter().binPositions;
    ASSERT_GE ((int) positions.size(), n + 3);
    for (int j = 1; j <= n + 2; ++j)
        EXPECT_NEAR (positions[(size_t) j], std::log10 (processor.getBinFrequencies()[(size_t) j] / 20.0), 1e-5) << j;
    EXPECT_EQ (meter().lowBinLimit, n);
    EXPECT_EQ (meter().powerSpectrum, processor.getPowerSpectrum());
    EXPECT_EQ (meter().dipCurve, processor.getDipCurve());
}

TEST_F (EditorFixture, SnapshotAfterRealAudioShowsTheProcessorsData)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 441;   // one 10 ms block, two per tick
    ASSERT_TRUE (layOutAndPrepare (processor, sampleRate, blockSize, 2));
    setParameter (processor, ParameterIds::depth, 9.0f);
    setParameter (processor, ParameterIds::enrichment, 70.0f);

    // A bass line's fundamental at 55 Hz with its second harmonic and a little noise.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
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
    ASSERT_EQ (image.getHeight(), 240);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sorvendal-editor-snapshot.png");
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
    for (int j = 2; j <= n + 1; ++j)
        if (power[j] > power[peak])
            peak = j;

    if (power[peak] > 1.0e-7f)
    {
        const float v = juce::jlimit (0.0f, 1.0f, std::log10 (power[peak]) / 9.0f + 1.0f);
        const int x = 13 + juce::roundToInt ((float) std::log10 (processor.getBinFrequencies()[(size_t) peak] / 20.0) * 618.0f + 3.0f);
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
        EXPECT_GT (yellow, 300);
    }
}
