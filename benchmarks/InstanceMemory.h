#pragma once

/** What one plug-in instance costs in memory, prepared and primed for stereo at a rate. */
struct InstanceMemory
{
    double sampleRate = 0.0;
    double firstInstanceHeapMiB = 0.0;    // includes what the framework sets up once per process
    double furtherInstanceHeapMiB = 0.0;  // what each instance after the first adds
    double peakResidentGrowthMiB = 0.0;   // growth of the process's peak resident size, transients included

    /** Run before anything else has grown the process: the peak resident size never shrinks. */
    static InstanceMemory measure (double sampleRate);
};
