// Measures what an open editor costs while audio flows: the processor plays the built-in
// demo in real time on its own thread (10 ms blocks, as a host's audio callback would)
// while the editor is shown in a window, and the process's CPU time is read after a
// settling time and again at the end. Run it under a virtual display:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/tools/sorvendal-editor-load [--seconds 20] [--scale 110]
//                                                                             [--no-editor] [--silence]
//
// --scale is the window's size in percent of the editor's picture (75 to 200).
//
// The editor's share is the difference between a run with and one without --no-editor.

#include "DemoSignal.h"
#include "processor/OfflinePriming.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <sys/resource.h>
#include <thread>

namespace
{
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (timeval t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

class EditorLoadApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "sorvendal-editor-load"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--seconds" && i + 1 < args.size())
                seconds = args[++i].getDoubleValue();
            else if (args[i] == "--scale" && i + 1 < args.size())
                scalePercent = args[++i].getIntValue();
            else if (args[i] == "--no-editor")
                withEditor = false;
            else if (args[i] == "--silence")
                silence = true;
            else if (args[i].isNotEmpty())
            {
                std::cerr << "usage: sorvendal-editor-load [--seconds S] [--scale PERCENT] [--no-editor] [--silence]\n";
                setApplicationReturnValue (2);
                quit();
                return;
            }
        }

        if (! layOutAndPrepare (processor, DemoSignal::sampleRate, blockSize, DemoSignal::numChannels))
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        demo = DemoSignal::generate();
        audio = std::thread ([this] { playInRealTime(); });

        if (withEditor)
        {
            processor.setEditorScale ((float) scalePercent / 100.0f);
            window = std::make_unique<juce::DocumentWindow> ("Sorvendal", juce::Colours::black, 0);
            window->setContentOwned (processor.createEditor(), true);
            window->setVisible (true);
        }

        // The window maps and paints itself once and the loudness readings settle first.
        juce::Timer::callAfterDelay (3000, [this]
        {
            start = cpuSeconds();
            juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [this] { finish(); });
        });
    }

    void shutdown() override
    {
        running = false;
        if (audio.joinable())
            audio.join();
        window.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}
    bool moreThanOneInstanceAllowed() override { return true; }

private:
    static constexpr int blockSize = 480;

    void playInRealTime()
    {
        juce::AudioBuffer<float> block (DemoSignal::numChannels, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            if (position + blockSize > demo.getNumSamples())
                position = 0;

            for (int c = 0; c < DemoSignal::numChannels; ++c)
                if (silence)
                    block.clear (c, 0, blockSize);
                else
                    block.copyFrom (c, 0, demo, c, position, blockSize);

            processor.processBlock (block, midi);
            position += blockSize;
            next += std::chrono::microseconds (10000);
            std::this_thread::sleep_until (next);
        }
    }

    void finish()
    {
        const auto used = cpuSeconds() - start;
        std::cout << "editor " << (withEditor ? "open" : "closed") << (withEditor ? " at " + juce::String (scalePercent) + " %" : juce::String())
                  << ", " << (silence ? "digital silence" : "demo")
                  << " flowing: " << juce::String (100.0 * used / seconds, 2) << " % of one core over " << seconds << " s"
                  << std::endl;
        quit();
    }

    double seconds = 20.0;
    int scalePercent = 110;
    bool withEditor = true, silence = false;
    double start = 0.0;

    SorvendalAudioProcessor processor;
    juce::AudioBuffer<float> demo;
    std::atomic<bool> running { true };
    std::thread audio;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

// What START_JUCE_APPLICATION would expand to; the macro refuses to build next to a plug-in.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new EditorLoadApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
