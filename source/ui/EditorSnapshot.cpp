#include "ui/EditorSnapshot.h"

#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"

juce::Image renderEditorSnapshot (SorvendalAudioProcessor& processor, int ticks,
                                  const std::function<void()>& beforeTick)
{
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
