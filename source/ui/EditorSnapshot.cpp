#include "ui/EditorSnapshot.h"

#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"

namespace
{
/** Holds the processor at the snapshot's size while the editor lives, then gives the
    processor back the size its own user chose. */
class ScaleForSnapshot
{
public:
    ScaleForSnapshot (SorvendalAudioProcessor& p, float scale) : processor (p), chosen (p.getEditorScale())
    {
        processor.setEditorScale (scale);
    }

    ~ScaleForSnapshot() { processor.setEditorScale (chosen); }

private:
    SorvendalAudioProcessor& processor;
    const float chosen;
};
} // namespace

juce::Image renderEditorSnapshot (SorvendalAudioProcessor& processor, int ticks,
                                  const std::function<void()>& beforeTick, float scale)
{
    const ScaleForSnapshot size (processor, scale);
    SorvendalAudioProcessorEditor editor (processor);
    juce::Image frame;

    for (int i = 0; i < ticks; ++i)
    {
        if (beforeTick)
            beforeTick();

        editor.pollProcessor();
        // The display's trail advances once per paint, as it does at the screen's 50 Hz.
        frame = editor.createComponentSnapshot (editor.getLocalBounds());
    }

    return frame.isValid() ? frame : editor.createComponentSnapshot (editor.getLocalBounds());
}
