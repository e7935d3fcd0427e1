/*
 * Gives a processor a matching mono or stereo input and output, plus a key bus when it has one,
 * then records the rate and block size and prepares it.
 */
#include "processor/OfflinePriming.h"

bool layOutAndPrepare (SorvendalAudioProcessor& processor, double sampleRate, int blockSize, int channels,
                       int keyChannels)
{
    const auto setFor = [] (int count)
    {
        return count == 1 ? juce::AudioChannelSet::mono() : count == 2 ? juce::AudioChannelSet::stereo()
                                                                         : juce::AudioChannelSet::disabled();
    };

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setFor (channels));
    layout.outputBuses.add (setFor (channels));

    if (processor.getBusCount (true) > 1)
        layout.inputBuses.add (setFor (keyChannels));

    // The counts are checked first, so setBusesLayout only sees mono or stereo main buses; a key
    // count of 0 maps to a disabled key bus.
    if ((channels != 1 && channels != 2) || keyChannels < 0 || keyChannels > 2 || ! processor.setBusesLayout (layout))
        return false;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return true;
}
