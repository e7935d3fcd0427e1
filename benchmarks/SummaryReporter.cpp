/*
 * Collects each benchmark's real-time counter as runs are reported, then prints tables of CPU cost
 * per second of audio built from those figures. ReportRuns must see every run before printSummary
 * is called, since printSummary only reads the realTimeFactors map, keyed by function name plus
 * "/args". Each figure shown is 1000 divided by the stored factor, and a name with no usable
 * factor prints as not measured. Rows are looked up by names built from fixed rate, block and tap
 * lists, so a benchmark registered under any other name is not shown.
 */
#include "SummaryReporter.h"

#include "BenchSignal.h"

#include <iomanip>
#include <unistd.h>

// Colour codes are chosen only when standard output is a terminal; piped or redirected output gets
// the plain tabular format.
SummaryReporter::SummaryReporter()
    : ConsoleReporter (isatty (STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular)
{
}

void SummaryReporter::ReportRuns (const std::vector<Run>& runs)
{
    for (const auto& run : runs)
    {
        const auto found = run.counters.find (BenchNames::realTimeCounter);
        // Runs without the counter, and failed runs, leave the map untouched, so their names print
        // as not measured.
        if (found == run.counters.end() || run.error_occurred)
            continue;

        // With --benchmark_repetitions the median stands for the figure; without, the one run.
        const auto key = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

        if (median)
            medians.insert (key);

        // Once a median has been stored for a name, later plain iteration runs of that name no
        // longer overwrite it; without repetitions the last iteration run reported stands.
        if (median || (run.run_type == Run::RT_Iteration && medians.count (key) == 0))
            realTimeFactors[key] = found->second.value;
    }

    // The full console table is printed for all runs, after the factors are taken.
    ConsoleReporter::ReportRuns (runs);
}

double SummaryReporter::msPerAudioSecond (const std::string& name) const
{
    const auto found = realTimeFactors.find (name);
    // A factor of 50 gives 1000 / 50 = 20 ms per second of audio; a missing or non-positive factor
    // gives -1, which the rows print as not measured and the totals below refuse.
    return found != realTimeFactors.end() && found->second > 0.0 ? 1000.0 / found->second : -1.0;
}

void SummaryReporter::printSummary (std::ostream& stream) const
{
    const auto row = [&stream] (const std::string& what, double ms)
    {
        stream << "  " << std::left << std::setw (44) << what << std::right << std::fixed;
        // With ms = 20 the row reads 20.00 ms/s and 50x real time.
        if (ms < 0.0)
            stream << "   (not measured)\n";
        else
            stream << std::setw (9) << std::setprecision (2) << ms << " ms/s" << std::setw (10) << std::setprecision (0)
                   << 1000.0 / ms << "x real time\n";
    };

    for (const auto* mode : { "", "/lowLatency" })
    {
        const std::string prefix = std::string ("Plugin/stereo") + mode + "/rate:";
        stream << "\nCost per second of audio on one core (ms of CPU per s of audio), the plug-in, stereo, "
               << (*mode == 0 ? "linear phase (default)" : "low latency") << ":\n";

        for (const auto* rate : { "44100", "48000", "96000", "192000" })
            row (std::string ("512-sample blocks, ") + rate + " Hz", msPerAudioSecond (prefix + rate + "/block:512"));
        // The low-latency mode is only looked up at 32- and 64-sample blocks.
        for (const auto* block : { "32", "64", "512", "4096", "16384" })
            if (*mode == 0 || std::string (block) == "32" || std::string (block) == "64")
                row (std::string (block) + "-sample blocks, 48000 Hz", msPerAudioSecond (prefix + "48000/block:" + block));
    }

    // What the plug-in cannot avoid at each rate: its analysis FFT at 50 frames a second, the
    // two FIRs through the engine the band split runs (the high band is formed from the low
    // band) and, below 120 kHz, the 2x oversampler: ours, and the framework's for comparison.
    struct Floor { const char* rate; const char* fftOrder; const char* fftPoints; const char* splitTaps; const char* postTaps; bool oversampled; };
    for (const auto& floor : { Floor { "44100", "14", "16384", "622", "302", true }, Floor { "48000", "14", "16384", "678", "330", true },
                               Floor { "96000", "15", "32768", "1356", "658", true }, Floor { "192000", "16", "65536", "2710", "1316", false } })
    {
        const std::string rate = floor.rate;
        const auto engine = [&] (const char* taps)
        {
            return msPerAudioSecond (std::string ("Fir/engine/taps:") + taps + "/block:512/rate:" + rate + "/partition:0");
        };
        const auto fft = msPerAudioSecond (std::string ("Framework/fftRealForward/") + floor.fftOrder);
        const auto split = engine (floor.splitTaps);
        const auto post = engine (floor.postTaps);
        // At 192000 Hz there is no oversampler, so both are 0 rather than -1 and still pass the
        // ours >= 0 test below.
        const auto ours = floor.oversampled ? msPerAudioSecond ("Stage/oversampler/" + rate) : 0.0;
        const auto framework = floor.oversampled ? msPerAudioSecond ("Framework/oversampler2x/" + rate) : 0.0;
        const auto plugin = msPerAudioSecond ("Plugin/stereo/rate:" + rate + "/block:512");

        stream << "\nFloor at " << rate << " Hz, 512-sample blocks:\n";
        row (std::string ("FFT ") + floor.fftPoints + " real forward, 50 frames/s", fft);
        row (std::string ("FIR engine, ") + floor.splitTaps + " taps (split low-pass)", split);
        row (std::string ("FIR engine, ") + floor.postTaps + " taps (post low-pass)", post);
        if (floor.oversampled)
        {
            row ("2x half-band oversampler, ours, up and down", ours);
            row ("2x half-band oversampler, framework's", framework);
        }

        // The total needs every part measured; an unmeasured oversampler (-1) at a lower rate
        // suppresses it.
        if (fft > 0.0 && split > 0.0 && post > 0.0 && ours >= 0.0)
        {
            const auto total = fft + split + post + ours;
            row ("floor total, with our oversampler", total);
            if (plugin > 0.0)
                stream << "  plug-in / floor = " << std::setprecision (2) << plugin / total << "\n";

            if (floor.oversampled && framework > 0.0 && plugin > 0.0)
                stream << "  plug-in / floor with the framework's oversampler = " << std::setprecision (2)
                       << plugin / (total - ours + framework) << "\n";
        }
    }

    stream << "\nStages at 48000 Hz, 512-sample blocks:\n";
    for (const auto* stage : { "bandSplit", "oversampler/48000", "tracker", "bellRedesign", "lowBandChain", "meters" })
        row (stage, msPerAudioSecond (std::string ("Stage/") + stage));

    const auto chain = msPerAudioSecond ("Stage/lowBandChain");
    const auto tracker = msPerAudioSecond ("Stage/tracker");
    const auto bells = msPerAudioSecond ("Stage/bellRedesign");
    if (chain > 0.0 && tracker > 0.0 && bells > 0.0)
        row ("lowBandChain without tracker and bells", chain - tracker - bells);
    stream << "  (lowBandChain is the oversampled per-sample loop and includes the tracker and bellRedesign)\n";

    stream << "\nThe low-latency mode's own stages at 48000 Hz, 512-sample blocks:\n";
    row ("crossover (Linkwitz-Riley, split and sum)", msPerAudioSecond ("Stage/crossover"));
    row ("IIR half-band oversampler, up and down", msPerAudioSecond ("Stage/iirOversampler"));
}
