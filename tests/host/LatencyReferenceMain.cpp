// Prints the latency the processor reports for every configuration the validator
// prepares, one "rate blockSize channels latency" line each; with --low-latency, in the
// low-latency mode.

#include <iostream>

#include "processor/PluginProcessor.h"

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool lowLatency = argc > 1 && juce::String (argv[1]) == "--low-latency";

    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blockSizes[] = { 1, 32, 64, 441, 512, 1024, 4096 };

    for (int channels : { 1, 2 })
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set, juce::AudioChannelSet::disabled()); // the key bus off
        layout.outputBuses.add (set);

        for (auto rate : rates)
        {
            for (auto blockSize : blockSizes)
            {
                SorvendalAudioProcessor processor;

                if (! processor.setBusesLayout (layout))
                    return 1;

                if (lowLatency)
                    processor.valueTreeState.getParameter ("lowLatency")->setValueNotifyingHost (1.0f);

                processor.setRateAndBufferSizeDetails (rate, blockSize);
                processor.prepareToPlay (rate, blockSize);
                std::cout << rate << ' ' << blockSize << ' ' << channels << ' '
                          << processor.getLatencySamples() << '\n';
            }
        }
    }

    return 0;
}
