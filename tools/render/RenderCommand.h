#pragma once

#include "RenderJob.h"
#include "RenderOptions.h"

#include <ostream>


/** The whole of sorvendal-render: parses the arguments, checks every input and
    destination before writing anything, renders, and prints and writes the results.

    Several inputs are rendered at once (--jobs), each through its own processor; a file
    that fails is reported on its own line while the others go on.

    Exit codes: 0 every file rendered, 1 a file could not be rendered, 2 a usage error.
*/
class RenderCommand
{
public:
    /** errorsToTerminal chooses the redrawn progress bar over plain progress lines. */
    RenderCommand (std::ostream& out, std::ostream& err, bool errorsToTerminal);

    int run (const juce::ArgumentList& arguments);

    static constexpr int exitSuccess = 0;
    static constexpr int exitRenderFailed = 1;
    static constexpr int exitUsage = 2;

    static constexpr const char* demoDryName = "demo-dry.wav";
    static constexpr const char* demoProcessedName = "demo-processed.wav";

private:
    struct Task
    {
        juce::File input;
        juce::File output;
        juce::File snapshot;
    };

    juce::Result writeDemoInput (RenderOptions& options);
    static std::vector<Task> planTasks (const RenderOptions& options);
    juce::Result checkPaths (const RenderOptions& options, const std::vector<Task>& tasks,
                             const std::vector<size_t>& toRender) const;
    void renderBatch (const RenderOptions& options, const std::vector<Task>& tasks, const std::vector<size_t>& toRender,
                      std::vector<RenderResult>& results, std::vector<juce::String>& failures);
    static juce::Result renderTask (const RenderJob& job, const Task& task, RenderResult& result,
                                    const RenderJob::ProgressCallback& progress, const RenderJob::MainThreadCall& onMainThread);
    void printError (const juce::String& message);
    void printSummary (const RenderResult& result);

    std::ostream& out;
    std::ostream& err;
    bool errorsToTerminal;
    bool quiet = false;
};
