// What the open editor costs per frame: the window painted at 100 % and at 200 % of its
// picture while the demo flows through the processor, 20 ms of audio between frames as at
// the screen's 50 Hz.
// The audio is processed with the clock stopped, so the figures are the editor's alone.

#include <benchmark/benchmark.h>

#include "DemoSignal.h"
#include "processor/OfflinePriming.h"
#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/SpectralMeter.h"

#include "EditorFrames.h"

namespace
{
constexpr int blockSize = 480;           // two blocks per tick at the demo's 48 kHz
constexpr int blocksPerTick = 2;

/** A processor with the demo running through it and its editor open on it. */
class EditorScene
{
public:
    explicit EditorScene (float windowScale)
        : demo (DemoSignal::generate()),
          block (DemoSignal::numChannels, blockSize)
    {
        primed = layOutAndPrepare (processor, DemoSignal::sampleRate, blockSize, DemoSignal::numChannels);

        // Two seconds in, the readouts and the tracker have settled on the music.
        for (int i = 0; i < 100; ++i)
            processTick();

        processor.setEditorScale (windowScale);
        editor = std::make_unique<SorvendalAudioProcessorEditor> (processor);
        window = juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);

        for (auto* child : editor->getPanel().getChildren())
            if (auto* m = dynamic_cast<SpectralMeter*> (child))
                meter = m;

        if (meter != nullptr)
            displayArea = editor->getLocalArea (meter, meter->getLocalBounds().toFloat()).getSmallestIntegerContainer();

        // A full trail before the first timed frame.
        for (int i = 0; i < SpectralMeter::trailLength; ++i)
        {
            tick();
            paintWindow();
        }
    }

    bool isReady() const noexcept { return primed && meter != nullptr; }

    /** 20 ms more of the demo, looping. */
    void processTick()
    {
        for (int b = 0; b < blocksPerTick; ++b)
        {
            if (position + blockSize > demo.getNumSamples())
                position = 0;

            for (int c = 0; c < DemoSignal::numChannels; ++c)
                block.copyFrom (c, 0, demo, c, position, blockSize);

            processor.processBlock (block, midi);
            position += blockSize;
        }
    }

    void tick()
    {
        processTick();
        editor->pollProcessor();
    }

    void tickSilence()
    {
        block.clear();
        for (int b = 0; b < blocksPerTick; ++b)
            processor.processBlock (block, midi);
        editor->pollProcessor();
    }

    /** What one 50 Hz repaint of the display does: the window painted, clipped to the display. */
    void paintDisplayArea()
    {
        juce::Graphics g (window);
        g.reduceClipRegion (displayArea);
        editor->paintEntireComponent (g, true);
    }

    /** The whole window, as after it was uncovered. */
    void paintWindow()
    {
        juce::Graphics g (window);
        editor->paintEntireComponent (g, true);
    }

    SorvendalAudioProcessor processor;
    std::unique_ptr<SorvendalAudioProcessorEditor> editor;
    SpectralMeter* meter = nullptr;
    juce::Image window;
    juce::Rectangle<int> displayArea;

private:
    juce::AudioBuffer<float> demo;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int position = 0;
    bool primed = false;
};

template <typename Paint>
void runFrames (benchmark::State& state, Paint paint)
{
    EditorScene scene ((float) state.range (0) / 100.0f);
    if (! scene.isReady())
    {
        state.SkipWithError ("the processor could not be primed");
        return;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        scene.processTick();
        state.ResumeTiming();

        scene.editor->pollProcessor();
        paint (scene);
        benchmark::DoNotOptimize (scene.window.getPixelAt (300, 120));
    }
}
} // namespace

static void editorDisplayFrame (benchmark::State& state)
{
    runFrames (state, [] (EditorScene& scene) { scene.paintDisplayArea(); });
}
BENCHMARK (editorDisplayFrame)->Name ("Editor/displayFrame")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->MinTime (2.0);

static void editorWindowFrame (benchmark::State& state)
{
    runFrames (state, [] (EditorScene& scene) { scene.paintWindow(); });
}
BENCHMARK (editorWindowFrame)->Name ("Editor/windowFrame")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void writeEditorFrames (const juce::File& folder, float windowScale)
{
    EditorScene scene (windowScale);
    if (! scene.isReady() || ! folder.createDirectory())
        return;

    const auto setParameter = [&scene] (const char* id, float plainValue)
    {
        auto* parameter = scene.processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    // The music, then deeper settings, a bypass and back, then silence until the trail has settled.
    for (int frame = 0; frame < 90; ++frame)
    {
        if (frame == 30)
        {
            setParameter ("Depth", 12.0f);
            setParameter ("enrichment", 80.0f);
        }
        if (frame == 45 || frame == 52)
            setParameter ("bypass", frame == 45 ? 1.0f : 0.0f);

        if (frame < 60)
            scene.tick();
        else
            scene.tickSilence();

        scene.window.clear (scene.window.getBounds());
        scene.paintWindow();

        juce::FileOutputStream out (folder.getChildFile (juce::String::formatted ("frame-%03d.png", frame)));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (scene.window, out);
    }
}
