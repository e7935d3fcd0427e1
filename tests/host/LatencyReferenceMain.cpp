// Prints the latency the processor reports for every configuration the validator
// prepares, one "rate blockSize channels latency" line each.

#include <iostream>

#include "processor/PluginProcessor.h"

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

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

                processor.setRateAndBufferSizeDetails (rate, blockSize);
                processor.prepareToPlay (rate, blockSize);
                std::cout << rate << ' ' << blockSize << ' ' << channels << ' '
                          << processor.getLatencySamples() << '\n';
            }
        }
    }

    return 0;
}
