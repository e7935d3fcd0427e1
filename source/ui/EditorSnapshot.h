#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

class SorvendalAudioProcessor;

/** Builds the editor on a processor and returns the painted window, at `scale` times the
    picture's 650 x 240 (the processor's own choice of size is left as it was).

    Each of the `ticks` steps calls beforeTick (if given; a renderer processes the next
    20 ms of audio there), polls the processor and paints the window as the screen
    would, so the spectrum trail builds up as it does live. Needs no display and no
    running message loop.
*/
juce::Image renderEditorSnapshot (SorvendalAudioProcessor&, int ticks,
                                  const std::function<void()>& beforeTick = {}, float scale = 1.0f);
