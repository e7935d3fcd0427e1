#include "PluginHost.h"

#include "ValidationLog.h"

#include <cstdlib>
#include <iostream>

namespace
{
/** Points HOME at an empty folder for its lifetime. JUCE's LV2 host scans ~/.lv2 as soon as
    it is created, and lilv keeps the first plug-in it meets with a URI: an installed copy
    would otherwise stand in for the bundle under test. */
class EmptyHome
{
public:
    EmptyHome()
    {
        if (auto* home = std::getenv ("HOME"))
            previous = home;

        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~EmptyHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

private:
    juce::TemporaryFile folder;
    juce::String previous;
};
} // namespace

PluginHost::PluginHost (const juce::String& name, const juce::File& bundle, ValidationLog& l)
    : formatName (name), log (l), bundleUnderTest (bundle)
{
    {
        const EmptyHome noInstalledPlugins;
        formats.addDefaultFormats();
    }

    juce::AudioPluginFormat* format = nullptr;

    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == formatName)
            format = formats.getFormat (i);

    if (format == nullptr)
    {
        log.fail ("this validator was built without " + formatName + " hosting");
        return;
    }

    if (! bundle.exists())
    {
        log.fail ("no bundle at " + bundle.getFullPathName() + " (build the plug-in first)");
        return;
    }

    juce::StringArray identifiers;

    // VST3 plug-ins are identified by their bundle; LV2 ones by the URI the bundle declares.
    if (formatName == "LV2")
        identifiers = format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
    else
        identifiers.add (bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> found;

    for (auto& identifier : identifiers)
        format->findAllTypesForFile (found, identifier);

    for (auto* candidate : found)
        if (candidate->name == "Sorvendal")
            description = std::make_unique<juce::PluginDescription> (*candidate);

    if (description == nullptr)
    {
        juce::StringArray names;

        for (auto* candidate : found)
            names.add (candidate->name + " (" + candidate->fileOrIdentifier + ")");

        log.fail ("no plug-in named \"Sorvendal\" in " + bundle.getFullPathName() + "; found: " + names.joinIntoString (", "));
    }
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (double sampleRate, int blockSize)
{
    if (description == nullptr)
        return {};

    juce::String error;
    auto instance = formats.createPluginInstance (*description, sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        log.fail ("could not create an instance: " + error);
        return instance;
    }

    if (! checkedLoadedBinary)
        checkLoadedBinary();

    // A host sets a saved session's values before it prepares.
    if (lowLatency && ! switchToLowLatency (*instance))
        return {};

    return instance;
}

juce::StringArray PluginHost::loadedBinariesNamedLikeTheBundles() const
{
    juce::StringArray names, loaded;

    for (const auto& f : bundleUnderTest.findChildFiles (juce::File::findFiles, true, "*.so"))
        names.addIfNotAlreadyThere (f.getFileName());

    juce::StringArray maps;
    maps.addLines (juce::File ("/proc/self/maps").loadFileAsString());

    for (const auto& line : maps)
    {
        const auto path = line.fromFirstOccurrenceOf (" /", true, false).trim();

        if (path.isNotEmpty() && names.contains (juce::File (path).getFileName()))
            loaded.addIfNotAlreadyThere (juce::File (path).getLinkedTarget().getFullPathName());
    }

    return loaded;
}

void PluginHost::checkLoadedBinary()
{
    checkedLoadedBinary = true;
    const auto loaded = loadedBinariesNamedLikeTheBundles();
    const auto bundlePath = bundleUnderTest.getLinkedTarget().getFullPathName() + "/";

    std::cout << "plug-in binary loaded from: " << loaded.joinIntoString (", ") << std::endl;

    if (loaded.isEmpty())
        log.fail ("no binary of " + bundleUnderTest.getFullPathName() + " was loaded");

    for (const auto& path : loaded)
        if (! path.startsWith (bundlePath))
            log.fail ("the host loaded " + path + ", not the bundle under test " + bundleUnderTest.getFullPathName());
}

bool PluginHost::switchToLowLatency (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
    {
        if (parameter->getName (1024) == "Low latency")
        {
            if (parameter->getValue() < 0.5f)
            {
                // The wrappers pass it on through their message thread, or with the next block.
                parameter->setValueNotifyingHost (1.0f);
                pumpMessages (20);
            }

            return true;
        }
    }

    log.fail ("no parameter named \"Low latency\"");
    return false;
}

bool PluginHost::applyLayout (juce::AudioPluginInstance& instance, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (instance.getBusCount (true) < 1 || instance.getBusCount (false) < 1)
        return false;

    auto layout = instance.getBusesLayout();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;

    if (layout == instance.getBusesLayout())
        return true;

    // A host stops processing before it changes the layout.
    instance.releaseResources();
    return instance.setBusesLayout (layout);
}

bool PluginHost::prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int channels)
{
    if (! applyLayout (instance, channels))
    {
        log.fail ("the " + juce::String (channels == 1 ? "mono" : "stereo") + " layout was refused");
        return false;
    }

    // The wrapper records rate and block size itself; recording them first would make
    // JUCE's VST3 host believe an active instance is already prepared for them and skip
    // the preparation, leaving the plug-in sized for the old block length.
    instance.prepareToPlay (sampleRate, blockSize);
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    pumpMessages (30);

    if (! lowLatency)
        return true;

    // JUCE's LV2 host makes a new instance of the plug-in as it prepares, from the state the
    // old one saved: a value set before and not yet run is lost. Set again, the switch
    // reaches the plug-in with its first block, as a session's ports do in an LV2 host, and
    // the plug-in tells its new latency (none) from its message thread, within a tenth of a
    // second. So the host idles, as it does after opening a session, until it knows the figure
    // (at most three seconds: a plug-in that never gets there fails the latency checks).
    if (! switchToLowLatency (instance))
        return false;

    juce::AudioBuffer<float> silence (channels, blockSize);
    juce::MidiBuffer midi;

    // (Before its first block the host has no figure at all: it reads 0 then too.)
    for (int waited = 0; waited < 3000; waited += 20)
    {
        silence.clear();
        instance.processBlock (silence, midi);

        if (instance.getLatencySamples() == 0)
            break;

        pumpMessages (20);
    }

    return true;
}

PluginHost::Controls PluginHost::findControls (juce::AudioPluginInstance& instance)
{
    Controls controls;
    auto* hostBypass = instance.getBypassParameter();

    for (auto* parameter : instance.getParameters())
    {
        const auto name = parameter->getName (1024);

        if (name == "Anti-masking")
            controls.depth = parameter;
        else if (name == "Q")
            controls.q = parameter;
        else if (name == "Harmonic enrichment")
            controls.enrichment = parameter;
        else if (name == "Bypass" && (controls.bypass == nullptr || controls.bypass == hostBypass))
            controls.bypass = parameter;
    }

    return controls;
}

void PluginHost::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void PluginHost::warmUp (juce::AudioPluginInstance& instance, int channels, double seconds)
{
    const auto blockSize = juce::jmax (1, instance.getBlockSize());
    juce::AudioBuffer<float> silence (channels, blockSize);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * instance.getSampleRate());

    for (juce::int64 done = 0, block = 0; done < total || block < 20; done += blockSize, ++block)
    {
        silence.clear();
        instance.processBlock (silence, midi);
    }
}
