/*
 * The command line is parsed in one pass, and then the results are cross-checked. Each argument is
 * either an input path, the "--" separator, a flag, or an option whose value is inline after "="
 * or taken from the next argument. Repeats are caught through a set of canonical names. After the
 * loop, help and version return early, a chosen preset fills in parameters, and the demo or
 * file-mode rules are enforced. Parameter ranges are checked last, by PluginSettings. The usage
 * text builds its parameter lines from the same option table, so both list the same options.
 */
#include "CommandLineParser.h"

#include "BatchRunner.h"
#include "PluginSettings.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <set>

namespace
{
juce::Result fail (const juce::String& message)
{
    return juce::Result::fail (message);
}

// The whole trimmed text must be consumed. "-3" gives -3, but "3x" stops at the x and "inf" is not
// finite, so both are rejected.
bool parseNumber (const juce::String& text, float& result)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;

    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return false;

    // The value is parsed as a double and narrowed to float only after it has been found finite.
    result = (float) value;
    return true;
}

/** A whole number in [minimum, maximum], or a one-line complaint about it. */
juce::Result parseWholeNumber (const juce::String& name, const juce::String& value, const juce::String& what,
                               int minimum, int maximum, int& result)
{
    const auto trimmed = value.trim();
    // Only digits are allowed, so "+5" and "-1" are rejected as not whole numbers. At most six
    // digits keeps getIntValue far from int overflow.
    if (! trimmed.containsOnly ("0123456789") || trimmed.length() > 6)
        return juce::Result::fail (name + " expects a whole number" + what + ", not " + value.quoted());

    const auto number = trimmed.getIntValue();
    // For example, "--jobs 0" against a minimum of 1 gives "--jobs 0 is out of range: 1 to"
    // followed by the maximum.
    if (number < minimum || number > maximum)
        return juce::Result::fail (name + " " + trimmed + " is out of range: " + juce::String (minimum) + " to " + juce::String (maximum));

    result = number;
    return juce::Result::ok();
}

// The match is exact after the caller trims, so "32" without the f and "16bit" are both rejected.
bool parseBits (const juce::String& text, OutputBits& bits)
{
    if (text == "16")  { bits = OutputBits::int16;   return true; }
    if (text == "24")  { bits = OutputBits::int24;   return true; }
    if (text == "32f") { bits = OutputBits::float32; return true; }
    return false;
}

// A relative path resolves against the current working directory, and an absolute path stays as it
// is. Surrounding quotes are stripped first.
juce::File resolvePath (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text.unquoted());
}

// The comparison is against the bare flag, so the caller must remove any "=value" before looking
// it up.
const PluginSettings::ValueOption* findValueOption (const juce::String& flag)
{
    for (const auto& option : PluginSettings::getValueOptions())
        if (flag == option.flag)
            return &option;

    return nullptr;
}

juce::String presetNames()
{
    juce::StringArray names;
    for (const auto& preset : FactoryPresets::all)
        names.add (juce::String (preset.name).quoted());
    return names.joinIntoString (", ");
}

// The match ignores case and surrounding spaces, so " warm " would find a preset named "Warm".
const FactoryPreset* findPreset (const juce::String& name)
{
    for (const auto& preset : FactoryPresets::all)
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;

    return nullptr;
}

// These flags take no value. The aliases "-h" and "--output" are folded into "--help" and "-o"
// when repeats are checked.
const juce::StringArray flagOptions { "--bypass", "--delta", "--low-latency", "--keep-latency", "--quiet", "--demo", "--help", "-h", "--version" };
// Each of these takes a value that becomes a path relative to the working directory.
const juce::StringArray pathOptions { "-o", "--output", "--out-dir", "--report", "--snapshot", "--key" };
const juce::StringArray otherValueOptions { "--block-size", "--bits", "--jobs", "--preset" };
} // namespace

// seen holds canonical names, so "-o a.wav --output b.wav" is rejected as a repeat just like "-o"
// given twice.
juce::Result CommandLineParser::parse (const juce::ArgumentList& arguments, RenderOptions& options)
{
    std::set<juce::String> seen;
    bool optionsEnded = false;
    const FactoryPreset* preset = nullptr;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];

        // A lone "-" counts as an input and resolves to a file named "-" in the working directory.
        // After "--", every argument is an input, even one that starts with a dash.
        if (optionsEnded || ! argument.isOption() || argument.text == "-")
        {
            options.inputs.add (resolvePath (argument.text));
            continue;
        }

        if (argument.text == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--jobs=4" gives the name "--jobs" with the inline value "4". "--jobs=" has an empty
        // inline value and is rejected further down.
        const auto name = argument.text.upToFirstOccurrenceOf ("=", false, false);
        const bool hasInlineValue = argument.text.containsChar ('=');
        const auto* valueOption = findValueOption (name);

        if (! flagOptions.contains (name) && ! pathOptions.contains (name)
            && ! otherValueOptions.contains (name) && valueOption == nullptr)
            return fail ("unknown option " + argument.text.quoted() + " (see --help)");

        const auto canonical = name == "--output" ? juce::String ("-o") : (name == "-h" ? juce::String ("--help") : name);
        if (! seen.insert (canonical).second)
            return fail (name + " is given more than once");

        if (flagOptions.contains (name))
        {
            if (hasInlineValue)
                return fail (name + " takes no value");

            // Switch parameters are stored as 1.0, the same numeric map that holds the value
            // options.
            if (name == "--bypass")            options.parameterValues[ParameterIds::bypass] = 1.0f;
            else if (name == "--delta")        options.parameterValues[ParameterIds::delta] = 1.0f;
            else if (name == "--low-latency")  options.parameterValues[ParameterIds::lowLatency] = 1.0f;
            else if (name == "--keep-latency") options.keepLatency = true;
            else if (name == "--quiet")        options.quiet = true;
            else if (name == "--demo")         options.demo = true;
            else if (name == "--version")      options.showVersion = true;
            else                               options.showHelp = true;
            continue;
        }

        // Without "=", the next argument is always consumed as the value, even one that looks like
        // an option. "--preset --quiet" looks for a preset named "--quiet".
        juce::String value;
        if (hasInlineValue)
            value = argument.text.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i].text;
        else
            return fail (name + " needs a value");

        // A value of only spaces is treated as missing.
        if (value.trim().isEmpty())
            return fail (name + " needs a value");

        if (valueOption != nullptr)
        {
            float number = 0.0f;
            if (! parseNumber (value, number))
                return fail (name + " expects a number, not " + value.quoted());

            // The number is stored as given, and its range is checked only at the end by
            // PluginSettings::check.
            options.parameterValues[valueOption->parameterId] = number;
        }
        else if (name == "--block-size")
        {
            if (auto parsed = parseWholeNumber (name, value, " of samples", RenderOptions::minimumBlockSize,
                                                RenderOptions::maximumBlockSize, options.blockSize);
                parsed.failed())
                return parsed;
        }
        else if (name == "--jobs")
        {
            if (auto parsed = parseWholeNumber (name, value, " of files", 1, RenderOptions::maximumJobs, options.jobs); parsed.failed())
                return parsed;
        }
        else if (name == "--preset")
        {
            // The preset is only remembered here and applied after the loop, so its position on
            // the line does not matter.
            preset = findPreset (value);
            if (preset == nullptr)
                return fail ("unknown preset " + value.quoted() + "; the presets are " + presetNames());
        }
        else if (name == "--bits")
        {
            if (! parseBits (value.trim(), options.bits))
                return fail ("--bits expects 16, 24 or 32f, not " + value.quoted());
        }
        else if (canonical == "-o")
            options.outputFile = resolvePath (value);
        else if (name == "--out-dir")
            options.outputDirectory = resolvePath (value);
        else if (name == "--report")
            options.reportFile = resolvePath (value);
        else if (name == "--snapshot")
            options.snapshotFile = resolvePath (value);
        else if (name == "--key")
        {
            options.keyFile = resolvePath (value);
            // Giving a key file also switches the key-input parameter on.
            options.parameterValues[ParameterIds::keyInput] = 1.0f;
        }
    }

    // Help and version skip every later check, so "--help" alone, with no inputs or output,
    // succeeds.
    if (options.showHelp || options.showVersion)
        return juce::Result::ok();

    // A preset gives the values that the options do not set themselves, whatever their order.
    if (preset != nullptr)
    {
        options.parameterValues.insert ({ ParameterIds::depth, preset->depthDb });
        options.parameterValues.insert ({ ParameterIds::peakQ, preset->peakQ });
        options.parameterValues.insert ({ ParameterIds::enrichment, preset->enrichmentPercent });
    }

    // A default-constructed File means the option was not given.
    const bool hasOutputFile = options.outputFile != juce::File();
    const bool hasOutputDirectory = options.outputDirectory != juce::File();

    if (options.demo)
    {
        if (! options.inputs.isEmpty())
            return fail ("--demo makes its own input and takes no input files");
        if (hasOutputFile)
            return fail ("--demo writes its dry and processed files into --out-dir, not -o");
        if (options.keyFile != juce::File())
            return fail ("--demo plays its own bass and kick and takes no --key");
        // The demo always has a folder to write to, relative to the working directory.
        if (! hasOutputDirectory)
            options.outputDirectory = juce::File::getCurrentWorkingDirectory().getChildFile ("sorvendal-demo");
    }
    else
    {
        if (options.inputs.isEmpty())
            return fail ("no input files (see --help)");
        // Equality covers both cases: both given, or neither given. Which one it was picks the
        // message.
        if (hasOutputFile == hasOutputDirectory)
            return fail (hasOutputFile ? "give either -o or --out-dir, not both"
                                       : "say where to write: -o FILE.wav for one input or --out-dir DIR");
        if (hasOutputFile && options.inputs.size() > 1)
            return fail ("-o takes a single input; use --out-dir for several");
        if (hasOutputFile && ! options.outputFile.hasFileExtension ("wav"))
            return fail ("the output must be a .wav file: " + options.outputFile.getFullPathName());
    }

    if (options.snapshotFile != juce::File() && ! options.snapshotFile.hasFileExtension ("png"))
        return fail ("the snapshot must be a .png file: " + options.snapshotFile.getFullPathName());

    // Ranges are checked only after all syntax and combination errors have passed.
    return PluginSettings::check (options.parameterValues);
}

// Each parameter line pads the flag and its value name to 22 columns after two spaces. The
// descriptions therefore start at column 24, like those of the fixed lines below.
juce::String CommandLineParser::getUsageText()
{
    juce::String parameterLines;
    for (const auto& option : PluginSettings::getValueOptions())
        parameterLines << "  " << (juce::String (option.flag) + " " + option.valueName).paddedRight (' ', 22)
                       << PluginSettings::describe (option) << "\n";

    // The preset list and the default job count are worked out on each call, so the text shows
    // this machine's core count.
    return "Usage: sorvendal-render [options] INPUT... (-o OUTPUT.wav | --out-dir DIR)\n"
           "   or: sorvendal-render --demo [--out-dir DIR] [options]\n"
           "\n"
           "Renders WAV or AIFF files (mono or stereo, 44100 to 192000 Hz) through the Sorvendal\n"
           "plug-in exactly as a host plays them, and writes WAV files.\n"
           "\n"
           "Plug-in parameters (values as the host shows them):\n"
        + parameterLines
        + "  --preset NAME         start from a factory preset (the options above override it):\n"
          "                        " + presetNames() + "\n"
          "  --bypass              render with the plug-in bypassed\n"
          "  --delta               listen to the change: write what the plug-in adds and takes\n"
          "                        away (its output minus the aligned input)\n"
          "  --low-latency         the low-latency mode: no latency, a minimum-phase split and\n"
          "                        a tracker that hears only the past (the report says the mode)\n"
          "  --key FILE            switch Key input on and play FILE on the key (side-chain)\n"
          "                        input: the dips sit at its note, in the input; mono or\n"
          "                        stereo at the input's rate, padded with silence if shorter\n"
          "\n"
          "Rendering:\n"
          "  -o, --output FILE     output file for a single input (.wav)\n"
          "  --out-dir DIR         output folder for any number of inputs (NAME.wav each);\n"
          "                        created if missing\n"
          "  --block-size N        samples per processing block, 16 to 16384 (default 512)\n"
          "  --bits 16|24|32f      output sample format (default: the input's; 32-bit input gives\n"
          "                        32-bit float)\n"
          "  --jobs N              files rendered at once, 1 to " + juce::String (RenderOptions::maximumJobs) + ", each through its own\n"
          "                        instance of the plug-in (default: one per core, here "
        + juce::String (BatchRunner::defaultJobCount()) + ");\n"
          "                        the outputs are the same as from one at a time\n"
          "  --keep-latency        keep the plug-in's delay at the start of the output, which is\n"
          "                        then longer than the input by it; by default the delay is\n"
          "                        removed so the output lines up with the input sample for\n"
          "                        sample, with the tail flushed through\n"
          "\n"
          "Reports:\n"
          "  --report FILE.json    per file: rate, channels, latency, loudness, make-up gain,\n"
          "                        protection fades, tracked frequency and dynamics gain at 10 Hz\n"
          "  --snapshot FILE.png   the editor as it looks at the end of the file (with several\n"
          "                        inputs, one picture per input: FILE-NAME.png)\n"
          "  --quiet               print errors only\n"
          "\n"
          "Other:\n"
          "  --demo                render a built-in 20 s stereo demo at 48000 Hz and write\n"
          "                        demo-dry.wav and demo-processed.wav into --out-dir\n"
          "                        (default ./sorvendal-demo)\n"
          "  -h, --help            show this text\n"
          "  --version             show the version\n";
}
