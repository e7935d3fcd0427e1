/*
 * Builds the JSON report from each rendered result and each failure, turning every entry into a
 * property object through objectWith and rounding readings through rounded. toVar gathers both
 * lists under the renderer name and version, and writeTo serialises that once, adds a trailing
 * newline and hands the text to writeFileAtomically. Entries appear in the order they were added.
 */
#include "RenderReport.h"

#include "AtomicFileWrite.h"
#include "processor/ParameterIds.h"

namespace
{
// Readings are kept to a sensible precision so the report stays readable and diffs cleanly.
juce::var rounded (double value, int decimals)
{
    // Scales up, rounds to the nearest whole number and scales back, so 3.14159 at 2 decimals
    // becomes round(314.159) / 100 = 3.14.
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

juce::var objectWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The returned var holds the reference-counted object, and a repeated name overwrites the
    // earlier value.
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object);
}

juce::var telemetryOf (const TelemetrySeries& series)
{
    // Four parallel arrays, one slot per point at the same index, instead of an object per point,
    // which keeps the JSON compact.
    juce::Array<juce::var> times, frequencies, dynamics, matchGains;

    for (const auto& point : series.getPoints())
    {
        times.add (rounded (point.timeSeconds, 1));
        frequencies.add (rounded (point.trackedFrequencyHz, 2));
        dynamics.add (rounded (point.dynamicsGainDb, 2));
        matchGains.add (rounded (point.matchGainDb, 2));
    }

    // rateHz tells a reader how far apart the points are.
    return objectWith ({ { "rateHz", TelemetrySeries::ratePerSecond },
                         { "timeSeconds", times },
                         { "trackedFrequencyHz", frequencies },
                         { "dynamicsGainDb", dynamics },
                         { "matchGainDb", matchGains } });
}
} // namespace

void RenderReport::addRendered (const RenderResult& r)
{
    // at() throws std::out_of_range for a missing ID, so the result must carry every parameter
    // read here.
    const auto parameter = [&r] (const char* id) { return juce::var (rounded (r.parameterValues.at (id), 2)); };

    files.add (objectWith ({
        { "input", r.input.getFullPathName() },
        { "output", r.output.getFullPathName() },
        { "key", r.key == juce::File() ? juce::var() : juce::var (r.key.getFullPathName()) },
        { "sampleRate", r.sampleRate },
        { "channels", r.numChannels },
        { "durationSeconds", rounded ((double) r.inputLengthSamples / r.sampleRate, 3) },
        { "inputLengthSamples", r.inputLengthSamples },
        { "outputLengthSamples", r.outputLengthSamples },
        { "outputBitsPerSample", r.outputBitsPerSample },
        { "blockSize", r.blockSize },
        { "mode", r.parameterValues.at (ParameterIds::lowLatency) >= 0.5f ? "low latency" : "linear phase" },
        { "latencySamples", r.latencySamples },
        { "latencyCompensated", r.latencyCompensated },
        { "parameters", objectWith ({ { "depthDb", parameter (ParameterIds::depth) },
                                      { "q", parameter (ParameterIds::peakQ) },
                                      { "enrichmentPercent", parameter (ParameterIds::enrichment) },
                                      { "bypass", r.parameterValues.at (ParameterIds::bypass) >= 0.5f },
                                      { "delta", r.parameterValues.at (ParameterIds::delta) >= 0.5f } }) },
        { "inputLoudnessDb", rounded (r.inputLoudnessDb, 2) },
        { "outputLoudnessDb", rounded (r.outputLoudnessDb, 2) },
        { "matchGainDb", rounded (r.matchGainDb, 3) },
        { "protectionFadeCount", r.protectionFadeCount },
        { "inputPeakDbfs", rounded (r.inputLevels.getPeakDb(), 2) },
        { "inputRmsDbfs", rounded (r.inputLevels.getRmsDb(), 2) },
        { "outputPeakDbfs", rounded (r.outputLevels.getPeakDb(), 2) },
        { "outputRmsDbfs", rounded (r.outputLevels.getRmsDb(), 2) },
        { "telemetry", telemetryOf (r.telemetry) },
    }));
}

void RenderReport::addFailed (const juce::File& input, const juce::String& error)
{
    failures.add (objectWith ({ { "input", input.getFullPathName() }, { "error", error } }));
}

juce::var RenderReport::toVar() const
{
    return objectWith ({ { "renderer", "sorvendal-render" },
                         { "version", JucePlugin_VersionString },
                         { "files", files },
                         { "failed", failures } });
}

juce::Result RenderReport::writeTo (const juce::File& destination) const
{
    const auto text = juce::JSON::toString (toVar()) + "\n";
    // Writes plain text with no byte-order mark and with "\n" line endings.
    return writeFileAtomically (destination, [&text] (juce::OutputStream& stream) { return stream.writeText (text, false, false, "\n"); });
}
