#pragma once

#include "processor/PluginProcessor.h"

/** An editor opened on a processor that is rendering offline, so a picture of it can
    be taken at the end of a file.

    Offline nothing runs the editor's timer; poll() stands in for its ticks, which lets
    the spectrum build its fading trail from the audio that is being rendered. Destroy
    the session before the processor, as a host deletes the editor first.
*/
class EditorSnapshotSession
{
public:
    explicit EditorSnapshotSession (SorvendalAudioProcessor& processor);
    ~EditorSnapshotSession();

    /** One tick of the editor's display timer. */
    void poll();

    /** The editor as it looks now, at its logical size. */
    juce::Image capture();

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (EditorSnapshotSession)
};
