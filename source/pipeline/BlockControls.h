#pragma once

/** The user's settings as the audio path uses them: read once per block by the processor and
    handed down by value, so no stage reaches back into the processor or rereads shared state
    while it runs. */
struct BlockControls
{
    float depthAttenuationDb = 0.0f; // the dips' gain in dB: minus "Depth"
    float peakQ = 0.71f;
    float enrichmentAmount = 0.42f;  // wet share of the saturator, 0..1
    bool bypass = false;
    bool delta = false;              // listen to the change: processed minus the aligned dry signal
    bool lowLatency = false;         // the zero-latency path instead of the linear-phase one
    bool keyInput = false;           // the key bus, not the main signal, drives the tracker and the detector
};
