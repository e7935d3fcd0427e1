#include "RenderCommand.h"

#include "AtomicFileWrite.h"
#include "AtomicWavWriter.h"
#include "CommandLineParser.h"
#include "DemoSignal.h"
#include "InputAudioFile.h"
#include "ProgressDisplay.h"
#include "RenderJob.h"
#include "RenderReport.h"

#include <filesystem>

namespace
{
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    // Links and different spellings of one path name the same file too.
    std::error_code error;
    return a.exists() && b.exists()
           && std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

juce::String decibels (double value)
{
    return value <= -199.0 ? juce::String ("-inf dB") : juce::String (value, 1) + " dB";
}

juce::String signedDecibels (double value)
{
    return (value >= 0.0 ? "+" : "") + juce::String (value, 2) + " dB";
}
} // namespace

RenderCommand::RenderCommand (std::ostream& outStream, std::ostream& errStream, bool errorsGoToTerminal)
    : out (outStream), err (errStream), errorsToTerminal (errorsGoToTerminal)
{
}

void RenderCommand::printError (const juce::String& message)
{
    err << "sorvendal-render: " << message << std::endl;
}

int RenderCommand::run (const juce::ArgumentList& arguments)
{
    RenderOptions options;

    if (auto parsed = CommandLineParser::parse (arguments, options); parsed.failed())
    {
        printError (parsed.getErrorMessage());
        return exitUsage;
    }

    if (options.showHelp)
    {
        out << CommandLineParser::getUsageText();
        return exitSuccess;
    }

    if (options.showVersion)
    {
        out << "sorvendal-render " << JucePlugin_VersionString << std::endl;
        return exitSuccess;
    }

    quiet = options.quiet;

    if (options.demo)
    {
        if (auto written = writeDemoInput (options); written.failed())
        {
            printError (written.getErrorMessage());
            return exitRenderFailed;
        }
    }

    const auto tasks = planTasks (options);

    // Every input is opened and read to its last sample before anything is written. Each
    // is closed again straight away, so a long batch holds one file open at a time.
    for (const auto& task : tasks)
    {
        InputAudioFile input;
        if (auto opened = input.open (task.input); opened.failed())
        {
            printError (opened.getErrorMessage());
            return exitRenderFailed;
        }
    }

    if (auto checked = checkPaths (options, tasks); checked.failed())
    {
        printError (checked.getErrorMessage());
        return exitRenderFailed;
    }

    RenderJob::Settings settings;
    settings.parameterValues = options.parameterValues;
    settings.blockSize = options.blockSize;
    settings.keepLatency = options.keepLatency;
    settings.bits = options.bits;
    settings.takeSnapshot = options.snapshotFile != juce::File();

    RenderJob job (settings);
    RenderReport report;
    ProgressDisplay progress (err, quiet ? ProgressDisplay::Style::none
                                         : (errorsToTerminal ? ProgressDisplay::Style::bar : ProgressDisplay::Style::lines));
    int failures = 0;

    for (size_t i = 0; i < tasks.size(); ++i)
    {
        const auto& task = tasks[i];
        RenderResult result;

        progress.start (tasks.size() > 1 ? "(" + juce::String (i + 1) + "/" + juce::String (tasks.size()) + ") " + task.input.getFileName()
                                         : task.input.getFileName());
        InputAudioFile input;
        auto rendered = input.open (task.input);
        if (rendered.wasOk())
            rendered = job.render (input, task.output, result, [&progress] (double done) { progress.update (done); });
        progress.finish();

        if (rendered.wasOk() && settings.takeSnapshot)
            rendered = writeFileAtomically (task.snapshot, [&result] (juce::OutputStream& stream)
                                            { return result.snapshot.isValid() && juce::PNGImageFormat().writeImageToStream (result.snapshot, stream); });

        if (rendered.failed())
        {
            printError (rendered.getErrorMessage());
            report.addFailed (task.input, rendered.getErrorMessage());
            ++failures;
            continue;
        }

        report.addRendered (result);
        printSummary (result);
    }

    if (options.reportFile != juce::File())
    {
        if (auto written = report.writeTo (options.reportFile); written.failed())
        {
            printError (written.getErrorMessage());
            ++failures;
        }
    }

    return failures == 0 ? exitSuccess : exitRenderFailed;
}

juce::Result RenderCommand::writeDemoInput (RenderOptions& options)
{
    const auto folder = options.outputDirectory;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create the folder");

    const auto dry = folder.getChildFile (demoDryName);
    const auto signal = DemoSignal::generate();

    AtomicWavWriter writer (dry);
    auto result = writer.open (DemoSignal::sampleRate, DemoSignal::numChannels, 24);
    if (result.wasOk())
        result = writer.write (signal, 0, signal.getNumSamples());
    if (result.wasOk())
        result = writer.commit();
    if (result.failed())
        return result;

    options.inputs = { dry };

    if (! quiet)
        out << "Demo input written: " << dry.getFullPathName() << std::endl;

    return juce::Result::ok();
}

std::vector<RenderCommand::Task> RenderCommand::planTasks (const RenderOptions& options)
{
    std::vector<Task> tasks;
    const bool severalInputs = options.inputs.size() > 1;

    for (const auto& input : options.inputs)
    {
        Task task;
        task.input = input;

        if (options.demo)
            task.output = options.outputDirectory.getChildFile (demoProcessedName);
        else if (options.outputFile != juce::File())
            task.output = options.outputFile;
        else
            task.output = options.outputDirectory.getChildFile (input.getFileNameWithoutExtension() + ".wav");

        if (options.snapshotFile != juce::File())
            task.snapshot = severalInputs ? options.snapshotFile.getSiblingFile (options.snapshotFile.getFileNameWithoutExtension()
                                                                                 + "-" + input.getFileNameWithoutExtension() + ".png")
                                          : options.snapshotFile;

        tasks.push_back (task);
    }

    return tasks;
}

juce::Result RenderCommand::checkPaths (const RenderOptions& options, const std::vector<Task>& tasks) const
{
    // Everything that will be written, and what it is for.
    juce::Array<juce::File> written;
    for (const auto& task : tasks)
    {
        written.add (task.output);
        if (task.snapshot != juce::File())
            written.add (task.snapshot);
    }
    if (options.reportFile != juce::File())
        written.add (options.reportFile);

    for (int i = 0; i < written.size(); ++i)
    {
        for (const auto& task : tasks)
            if (isSameFile (written[i], task.input))
                return juce::Result::fail (written[i].getFullPathName() + ": this is an input; it would be overwritten");

        for (int j = 0; j < i; ++j)
            if (isSameFile (written[i], written[j]))
                return juce::Result::fail (written[i].getFullPathName() + ": two results would be written to this one file");
    }

    // A missing output folder is created, but only once everything else has passed.
    const auto& folder = options.outputDirectory;
    const bool folderMissing = folder != juce::File() && ! folder.isDirectory();

    if (folderMissing && folder.exists())
        return juce::Result::fail (folder.getFullPathName() + ": is a file, not a folder");

    for (const auto& file : written)
        if (! (folderMissing && file.isAChildOf (folder)))
            if (auto writable = checkWritableDestination (file); writable.failed())
                return writable;

    if (folderMissing && ! folder.createDirectory().wasOk())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create the folder");

    return juce::Result::ok();
}

void RenderCommand::printSummary (const RenderResult& r)
{
    if (quiet)
        return;

    const auto seconds = (double) r.inputLengthSamples / r.sampleRate;
    const auto speed = r.renderSeconds > 0.0 ? seconds / r.renderSeconds : 0.0;

    out << r.input.getFileName() << " -> " << r.output.getFullPathName() << ": "
        << juce::String (seconds, 1) << " s " << (r.numChannels == 1 ? "mono" : "stereo") << " at "
        << juce::String ((int) r.sampleRate) << " Hz, latency " << r.latencySamples << " samples "
        << (r.latencyCompensated ? "(compensated)" : "(kept)") << ", loudness in " << decibels (r.inputLoudnessDb)
        << " / out " << decibels (r.outputLoudnessDb) << ", make-up " << signedDecibels (r.matchGainDb)
        << (seconds >= 1.0 ? ", " + juce::String (juce::roundToInt (speed)) + "x real time" : juce::String()) << std::endl;
}
