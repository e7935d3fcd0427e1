#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>

/** Google Benchmark's console table, followed by the few figures that matter: the
    plug-in's real-time factor at each rate and how it compares with the framework
    blocks it is built from. */
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    /** Colours only on a terminal, so a saved table stays plain text. */
    SummaryReporter();

    void ReportRuns (const std::vector<Run>& runs) override;

    void printSummary (std::ostream& stream) const;

private:
    /** Milliseconds of one core per second of audio, or a negative value when not measured. */
    double msPerAudioSecond (const std::string& name) const;

    std::map<std::string, double> realTimeFactors;
    std::set<std::string> medians;
};
