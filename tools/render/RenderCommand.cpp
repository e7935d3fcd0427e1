/*
 * Runs one invocation of the renderer. Arguments are parsed, an optional demo input is written,
 * and each input becomes a task naming its output and snapshot paths. Every input, and the key
 * against it, is opened before any destination is checked or written. Inputs that pass are
 * rendered through BatchRunner, with all printing and progress under one mutex. Each task's
 * outcome lands at its own index in the results and failures vectors, where an empty failure
 * message means success. The report and a closing list of failures come last, and the exit code
 * follows from both.
 */
#include "RenderCommand.h"

#include "AtomicFileWrite.h"
#include "AtomicWavWriter.h"
#include "BatchRunner.h"
#include "CommandLineParser.h"
#include "DemoSignal.h"
#include "processor/ParameterIds.h"
#include "InputAudioFile.h"
#include "ProgressDisplay.h"
#include "RenderJob.h"
#include "RenderReport.h"

#include <filesystem>
#include <mutex>

namespace
{
bool isSameFile (const juce::File& a, const juce::File& b)
{
    // Equal paths match even when neither file exists yet, as is usual for an output.
    if (a == b)
        return true;

    // Links and different spellings of one path name the same file too.
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing. Both files must
    // exist before equivalence is asked about.
    return a.exists() && b.exists()
           && std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

juce::String decibels (double value)
{
    // Values at or below -199 dB print as -inf dB.
    return value <= -199.0 ? juce::String ("-inf dB") : juce::String (value, 1) + " dB";
}

juce::String signedDecibels (double value)
{
    // Non-negative gains get a plus sign, so zero prints as +0.00 dB.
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

    // A parse failure exits with 2 before anything else, help and version included.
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

    // This is set before the demo is written, because writeDemoInput reads it.
    quiet = options.quiet;

    // The demo is written before planning because it replaces the inputs with the one file it
    // writes.
    if (options.demo)
    {
        if (auto written = writeDemoInput (options); written.failed())
        {
            printError (written.getErrorMessage());
            return exitRenderFailed;
        }
    }

    const auto tasks = planTasks (options);
    // These are indexed like tasks; an empty string means that task has not failed.
    std::vector<juce::String> failures (tasks.size());
    std::vector<size_t> toRender;

    // Every input is opened and read to its last sample before anything is written, so a
    // bad one is reported straight away, not when its turn comes. Each is closed again at
    // once, so a long batch holds no more inputs open than it renders at a time.
    for (size_t i = 0; i < tasks.size(); ++i)
    {
        InputAudioFile input, key;
        auto opened = input.open (tasks[i].input);

        // The key is checked against each input the same way: a key no input can use fails them all.
        if (opened.wasOk() && options.keyFile != juce::File())
            opened = RenderJob::openKey (options.keyFile, input, key);

        if (opened.failed())
        {
            failures[i] = opened.getErrorMessage();
            printError (failures[i]);
        }
        else
        {
            toRender.push_back (i);
        }
    }

    if (! toRender.empty())
    {
        // A path clash ends the whole run with exit 1, before anything is rendered and before any
        // report is written. The check is skipped when no input opened, so no output folder is
        // created for nothing.
        if (auto checked = checkPaths (options, tasks, toRender); checked.failed())
        {
            printError (checked.getErrorMessage());
            return exitRenderFailed;
        }
    }

    std::vector<RenderResult> results (tasks.size());
    // Tasks that failed to open keep their messages; renderBatch touches results and failures only
    // at the indices listed in toRender.
    renderBatch (options, tasks, toRender, results, failures);

    RenderReport report;
    juce::StringArray failedNames;

    for (size_t i = 0; i < tasks.size(); ++i)
    {
        // Every task goes into the report, rendered or failed, in input order.
        if (failures[i].isEmpty())
        {
            report.addRendered (results[i]);
        }
        else
        {
            report.addFailed (tasks[i].input, failures[i]);
            failedNames.add (tasks[i].input.getFileName());
        }
    }

    // A report that cannot be written makes the exit code 1 even when every file rendered.
    bool reportWritten = true;
    if (options.reportFile != juce::File())
    {
        if (auto written = report.writeTo (options.reportFile); written.failed())
        {
            printError (written.getErrorMessage());
            reportWritten = false;
        }
    }

    // Each failure was reported as it happened; in a long batch those lines have scrolled
    // away by the end, so the last line names every file that failed, in input order.
    if (tasks.size() > 1 && ! failedNames.isEmpty())
        printError (juce::String (failedNames.size()) + " of " + juce::String (tasks.size())
                    + " files failed: " + failedNames.joinIntoString (", "));

    return failedNames.isEmpty() && reportWritten ? exitSuccess : exitRenderFailed;
}

void RenderCommand::renderBatch (const RenderOptions& options, const std::vector<Task>& tasks, const std::vector<size_t>& toRender,
                                 std::vector<RenderResult>& results, std::vector<juce::String>& failures)
{
    // One Settings value and one RenderJob serve every task. Each render still builds its own
    // processor and opens its own files inside RenderJob::render.
    RenderJob::Settings settings;
    settings.parameterValues = options.parameterValues;
    settings.blockSize = options.blockSize;
    settings.keepLatency = options.keepLatency;
    settings.bits = options.bits;
    settings.takeSnapshot = options.snapshotFile != juce::File();
    settings.keyFile = options.keyFile;

    const RenderJob job (settings);
    // A jobs value of 0 or less picks BatchRunner's default count.
    const auto jobs = options.jobs > 0 ? options.jobs : BatchRunner::defaultJobCount();

    // Every line this batch prints, progress included, goes out under this one lock.
    std::mutex console;
    // Quiet turns progress off entirely. A terminal gets the redrawn bar, and a pipe or log gets
    // the timed lines. The batch size counts only the files that will be rendered, not every
    // input.
    ProgressDisplay progress (err, quiet ? ProgressDisplay::Style::none
                                         : (errorsToTerminal ? ProgressDisplay::Style::bar : ProgressDisplay::Style::lines),
                              (int) toRender.size());

    // slot counts through toRender and keys the progress display. index maps back to the task, its
    // result and its failure entry, so each worker writes only its own entries.
    BatchRunner::run (toRender.size(), jobs, [&] (size_t slot, const BatchRunner::MainThreadCall& onMainThread)
    {
        const auto index = toRender[slot];
        const auto& task = tasks[index];
        auto& result = results[index];

        {
            const std::scoped_lock lock (console);
            progress.start ((int) slot, task.input.getFileName());
        }

        // The render itself runs outside the lock; only its progress updates take it.
        const auto rendered = renderTask (job, task, result, [&] (double done)
                                          {
                                              const std::scoped_lock lock (console);
                                              progress.update ((int) slot, done);
                                          },
                                          onMainThread);

        // The lock is held through finish and the printing, so the bar is wiped first and no
        // summary or error line lands inside another thread's redraw.
        const std::scoped_lock lock (console);
        progress.finish ((int) slot);

        if (rendered.failed())
        {
            failures[index] = rendered.getErrorMessage();
            printError (failures[index]);
        }
        else
        {
            printSummary (result);
        }
    });
}

juce::Result RenderCommand::renderTask (const RenderJob& job, const Task& task, RenderResult& result,
                                        const RenderJob::ProgressCallback& progress, const RenderJob::MainThreadCall& onMainThread)
{
    try
    {
        // The input is opened again here because the check in run closed it straight away.
        InputAudioFile input;
        auto rendered = input.open (task.input);
        if (rendered.wasOk())
            rendered = job.render (input, task.output, result, progress, onMainThread);

        // The PNG is written only after the audio succeeded. An invalid snapshot image makes the
        // write report failure.
        if (rendered.wasOk() && task.snapshot != juce::File())
            rendered = writeFileAtomically (task.snapshot, [&result] (juce::OutputStream& stream)
                                            { return result.snapshot.isValid() && juce::PNGImageFormat().writeImageToStream (result.snapshot, stream); });

        // Written: a long batch need not hold every picture until the end.
        result.snapshot = {};
        return rendered;
    }
    catch (const std::exception& e)
    {
        // Out of memory, most likely: this file fails, the others go on.
        return juce::Result::fail (task.input.getFullPathName() + ": " + e.what());
    }
}

juce::Result RenderCommand::writeDemoInput (RenderOptions& options)
{
    // The folder is created here, ahead of checkPaths, because the demo input must exist before
    // the inputs are opened.
    const auto folder = options.outputDirectory;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create the folder");

    const auto dry = folder.getChildFile (demoDryName);
    const auto signal = DemoSignal::generate();

    AtomicWavWriter writer (dry);
    // The file is written at 24 bits. Each step runs only if the one before succeeded, and commit
    // comes last.
    auto result = writer.open (DemoSignal::sampleRate, DemoSignal::numChannels, 24);
    if (result.wasOk())
        result = writer.write (signal, 0, signal.getNumSamples());
    if (result.wasOk())
        result = writer.commit();
    if (result.failed())
        return result;

    // The demo replaces any inputs given on the command line.
    options.inputs = { dry };

    if (! quiet)
        out << "Demo input written: " << dry.getFullPathName() << std::endl;

    return juce::Result::ok();
}

std::vector<RenderCommand::Task> RenderCommand::planTasks (const RenderOptions& options)
{
    std::vector<Task> tasks;
    // With one input the snapshot path is used as given; with several, each input gets its own.
    const bool severalInputs = options.inputs.size() > 1;

    for (const auto& input : options.inputs)
    {
        Task task;
        task.input = input;

        // The demo always writes demoProcessedName. An explicit output file is used for every
        // input. Otherwise the input's name gets a .wav extension in the output folder, so
        // song.aiff becomes song.wav. Several inputs sharing one output file are refused later by
        // checkPaths.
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

juce::Result RenderCommand::checkPaths (const RenderOptions& options, const std::vector<Task>& tasks,
                                        const std::vector<size_t>& toRender) const
{
    // Everything that will be written; the inputs that failed to open write nothing.
    juce::Array<juce::File> written;
    // Only tasks that opened contribute outputs and snapshots; the report file is added once,
    // after them.
    for (const auto index : toRender)
    {
        written.add (tasks[index].output);
        if (tasks[index].snapshot != juce::File())
            written.add (tasks[index].snapshot);
    }
    if (options.reportFile != juce::File())
        written.add (options.reportFile);

    for (int i = 0; i < written.size(); ++i)
    {
        // Each path is compared against every task's input, those that failed to open included.
        for (const auto& task : tasks)
            if (isSameFile (written[i], task.input))
                return juce::Result::fail (written[i].getFullPathName() + ": this is an input; it would be overwritten");

        // Each path is compared only with the ones before it, so a clash is reported once, at its
        // second path.
        for (int j = 0; j < i; ++j)
            if (isSameFile (written[i], written[j]))
                return juce::Result::fail (written[i].getFullPathName() + ": two results would be written to this one file");
    }

    // A missing output folder is created, but only once everything else has passed.
    const auto& folder = options.outputDirectory;
    // An empty folder setting means no output folder is involved at all.
    const bool folderMissing = folder != juce::File() && ! folder.isDirectory();

    if (folderMissing && folder.exists())
        return juce::Result::fail (folder.getFullPathName() + ": is a file, not a folder");

    // Destinations inside a folder that does not exist yet are not checked here; creating the
    // folder is the final step.
    for (const auto& file : written)
        if (! (folderMissing && file.isAChildOf (folder)))
            if (auto writable = checkWritableDestination (file); writable.failed())
                return writable;

    // The folder is created last, so a failed check leaves no new folder behind.
    if (folderMissing && ! folder.createDirectory().wasOk())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create the folder");

    return juce::Result::ok();
}

void RenderCommand::printSummary (const RenderResult& r)
{
    if (quiet)
        return;

    // Example: a 60 s input rendered in 2 s prints 30x real time. A zero render time gives speed
    // 0, and inputs under one second print no speed at all.
    const auto seconds = (double) r.inputLengthSamples / r.sampleRate;
    const auto speed = r.renderSeconds > 0.0 ? seconds / r.renderSeconds : 0.0;

    // A lowLatency value of 0.5 or more is reported as low-latency mode.
    out << r.input.getFileName() << " -> " << r.output.getFullPathName() << ": "
        << juce::String (seconds, 1) << " s " << (r.numChannels == 1 ? "mono" : "stereo") << " at "
        << juce::String ((int) r.sampleRate) << " Hz, "
        << (r.parameterValues.at (ParameterIds::lowLatency) >= 0.5f ? "low-latency mode, " : "")
        << "latency " << r.latencySamples << " samples "
        << (r.latencyCompensated ? "(compensated)" : "(kept)") << ", loudness in " << decibels (r.inputLoudnessDb)
        << " / out " << decibels (r.outputLoudnessDb) << ", make-up " << signedDecibels (r.matchGainDb)
        << (seconds >= 1.0 ? ", " + juce::String (juce::roundToInt (speed)) + "x real time" : juce::String()) << std::endl;
}
