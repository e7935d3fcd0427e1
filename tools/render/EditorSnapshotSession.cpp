#include "EditorSnapshotSession.h"

#include "ui/PluginEditor.h"

namespace
{
// Editors that expose their display tick get it; an editor without one is still
// pictured, just without a trail.
template <typename Editor>
auto pollIfPossible (Editor& editor, int) -> decltype (editor.pollProcessor(), void())
{
    editor.pollProcessor();
}

template <typename Editor>
void pollIfPossible (Editor&, long)
{
}
} // namespace

EditorSnapshotSession::EditorSnapshotSession (SorvendalAudioProcessor& processor)
    : editor (processor.createEditorIfNeeded())
{
}

EditorSnapshotSession::~EditorSnapshotSession()
{
    editor.reset();
}

void EditorSnapshotSession::poll()
{
    if (auto* ours = dynamic_cast<SorvendalAudioProcessorEditor*> (editor.get()))
        pollIfPossible (*ours, 0);
}

juce::Image EditorSnapshotSession::capture()
{
    if (editor == nullptr)
        return {};

    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}
