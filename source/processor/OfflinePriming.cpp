#include "processor/OfflinePriming.h"

#include <thread>

bool primeForOfflineRendering (SorvendalAudioProcessor& processor, double sampleRate, int blockSize,
                               int channels, double preRollSeconds)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if ((channels != 1 && channels != 2) || ! processor.setBusesLayout (layout))
        return false;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> silence (channels, blockSize);
    juce::MidiBuffer midi;
    const auto preRollSamples = (juce::int64) (preRollSeconds * sampleRate);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;

    // The loader needs wall-clock time, the swap needs process calls: wait between blocks
    // while the responses are still on their way, then finish the pre-roll at full speed.
    for (juce::int64 done = 0; done < preRollSamples || ! processor.areFiltersLoaded(); done += blockSize)
    {
        if (! processor.areFiltersLoaded())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        silence.clear();
        processor.processBlock (silence, midi);
    }

    return true;
}
