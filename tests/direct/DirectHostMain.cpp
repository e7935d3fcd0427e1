// Checks that need a host with nothing between it and the plug-in's binary:
//
//   render FORMAT BUNDLE OUT   renders a test signal into OUT (raw floats) and, in the build
//                              that links the system's FFTW as hosts do, fails when any of the
//                              plug-in's own symbols was bound to another object
//   ports BUNDLE               LV2: changes made inside the plug-in survive the host's
//                              unchanged port values
//   restart FORMAT BUNDLE      loud audio, the host's stop and start, then silence in gives
//                              silence out
//   presets BUNDLE             LV2: every preset sets the knobs and leaves every switch alone
//   key BUNDLE                 LV2: with the key on, key ports the host never connects or
//                              disconnects read silence: the output is a silent key's
//
// FORMAT is VST3 or LV2. Exit code 0 when the check passes, 1 when it fails, 2 on misuse.

#include "DirectHost.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#if SORVENDAL_HOST_LINKS_FFTW
 #include <fftw3.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
int failures = 0;

void expect (bool condition, const std::string& what)
{
    std::cout << (condition ? "  ok   " : "  FAIL ") << what << std::endl;

    if (! condition)
        ++failures;
}

std::unique_ptr<direct::Plugin> load (const std::string& format, const std::string& bundle)
{
    if (format == "VST3")
        return direct::loadVst3 (bundle, sampleRate, blockSize);

    if (format == "LV2")
        return std::make_unique<direct::Lv2Plugin> (bundle, sampleRate, blockSize);

    throw std::runtime_error ("unknown format " + format);
}

/** A bass note with harmonics over quiet noise, so the tracker and every FFT have work. */
float testSignal (int64_t n, int channel, float gain)
{
    const double t = (double) n / sampleRate;
    uint32_t state = (uint32_t) (n * 2654435761u + (uint32_t) channel * 40503u);
    state ^= state >> 13;
    state *= 0x5bd1e995u;
    const float noise = (float) (state >> 8) / 16777216.0f - 0.5f;
    return gain * (float) (0.6 * std::sin (2.0 * M_PI * 55.0 * t) + 0.25 * std::sin (2.0 * M_PI * 110.0 * t)
                           + 0.1 * std::sin (2.0 * M_PI * 165.0 * t)) + 0.01f * noise;
}

/** Plays `seconds` of the test signal (or silence) and returns the peak of the output. */
float play (direct::Plugin& plugin, double seconds, float gain, std::vector<float>* keep = nullptr, int64_t* clock = nullptr)
{
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c)
        in[c].resize (blockSize), out[c].resize (blockSize);

    const float* inputs[2] = { in[0].data(), in[1].data() };
    float* outputs[2] = { out[0].data(), out[1].data() };
    int64_t position = clock != nullptr ? *clock : 0;
    float peak = 0.0f;

    for (int64_t done = 0, total = (int64_t) (seconds * sampleRate); done < total; done += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, total - done);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                in[c][(size_t) i] = gain == 0.0f ? 0.0f : testSignal (position + i, c, gain);

        plugin.process (inputs, outputs, n);
        position += n;

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                peak = std::max (peak, std::abs (out[c][(size_t) i]));

                if (keep != nullptr)
                    keep->push_back (out[c][(size_t) i]);
            }
    }

    if (clock != nullptr)
        *clock = position;

    return peak;
}

//==============================================================================
/** Every dynamic relocation of the loaded plug-in that names a symbol the plug-in defines
    itself but that the loader bound to another object: the host (or another library) has
    taken over a function or object the plug-in meant to use from its own copy. */
std::vector<std::string> interposedSymbols (void* library, const std::string& libraryPath)
{
    link_map* map = nullptr;
    dlinfo (library, RTLD_DI_LINKMAP, &map);

    const ElfW (Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const ElfW (Rela)* rela = nullptr;
    const ElfW (Rela)* plt = nullptr;
    size_t relaSize = 0, pltSize = 0;

    for (const auto* d = map->l_ld; d->d_tag != DT_NULL; ++d)
    {
        switch (d->d_tag)
        {
            case DT_SYMTAB:   symbols = reinterpret_cast<const ElfW (Sym)*> (d->d_un.d_ptr); break;
            case DT_STRTAB:   strings = reinterpret_cast<const char*> (d->d_un.d_ptr); break;
            case DT_RELA:     rela = reinterpret_cast<const ElfW (Rela)*> (d->d_un.d_ptr); break;
            case DT_RELASZ:   relaSize = d->d_un.d_val; break;
            case DT_JMPREL:   plt = reinterpret_cast<const ElfW (Rela)*> (d->d_un.d_ptr); break;
            case DT_PLTRELSZ: pltSize = d->d_un.d_val; break;
            default: break;
        }
    }

    std::vector<std::string> interposed;

    auto scan = [&] (const ElfW (Rela)* table, size_t bytes)
    {
        for (size_t i = 0; table != nullptr && i < bytes / sizeof (ElfW (Rela)); ++i)
        {
            const auto type = ELF64_R_TYPE (table[i].r_info);
            const auto index = ELF64_R_SYM (table[i].r_info);

            if (index == 0 || (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT && type != R_X86_64_64))
                continue;

            const auto& symbol = symbols[index];

            if (symbol.st_shndx == SHN_UNDEF)
                continue; // imported on purpose

            auto* slot = reinterpret_cast<void**> (map->l_addr + table[i].r_offset);
            Dl_info where {};

            if (dladdr (*slot, &where) != 0 && where.dli_fname != nullptr
                && std::string (where.dli_fname) != libraryPath && std::strstr (where.dli_fname, "Sorvendal") == nullptr)
                interposed.push_back (std::string (strings + symbol.st_name) + " -> " + where.dli_fname);
        }
    };

    scan (rela, relaSize);
    scan (plt, pltSize);
    return interposed;
}

int render (const std::string& format, const std::string& bundle, const std::string& outputPath)
{
#if SORVENDAL_HOST_LINKS_FFTW
    // The host plans and runs transforms on its own FFTW before any plug-in is loaded, as a
    // DAW that links the system library does.
    std::vector<float> time (4096, 0.25f);
    std::vector<fftwf_complex> spectrum (2049);
    auto plan = fftwf_plan_dft_r2c_1d (4096, time.data(), spectrum.data(), FFTW_ESTIMATE);
    fftwf_execute (plan);
    fftwf_destroy_plan (plan);

    Dl_info own {};
    dladdr (reinterpret_cast<void*> (&fftwf_execute), &own);
    std::cout << "host's FFTW: " << (own.dli_fname != nullptr ? own.dli_fname : "?") << std::endl;
#endif

    auto plugin = load (format, bundle);
    std::vector<float> output;
    expect (play (*plugin, 3.0, 0.5f, &output) > 0.05f, format + ": the plug-in plays the test signal");

    const auto interposed = interposedSymbols (plugin->getLibraryHandle(), plugin->getLibraryPath());
    const auto fftw = std::count_if (interposed.begin(), interposed.end(),
                                     [] (const std::string& s) { return s.rfind ("fftwf_", 0) == 0; });

    for (size_t i = 0; i < interposed.size() && i < 12; ++i)
        std::cout << "  bound elsewhere: " << interposed[i] << std::endl;

    std::cout << format << ": " << interposed.size() << " of the plug-in's own symbols bound to other objects, "
              << fftw << " of them FFTW's" << std::endl;
    expect (interposed.empty(), format + ": the plug-in's calls into its own code (FFTW included) stay inside its binary");

    std::ofstream out (outputPath, std::ios::binary);
    out.write (reinterpret_cast<const char*> (output.data()), (std::streamsize) (output.size() * sizeof (float)));
    expect (out.good(), "wrote " + outputPath);
    return failures == 0 ? 0 : 1;
}

//==============================================================================
int ports (const std::string& bundle)
{
    // For each way the plug-in changes a value from inside, the host's port keeps its old
    // value, as it does when no UI is open to write the new one into it.
    struct InsideChange
    {
        const char* what;
        bool (*apply) (direct::Lv2Plugin&, const direct::Lv2Plugin::SavedState&);
    };

    const InsideChange changes[] = {
        { "a restored state", [] (direct::Lv2Plugin& p, const direct::Lv2Plugin::SavedState& s) { return p.restoreState (s); } },
        { "a program change", [] (direct::Lv2Plugin& p, const direct::Lv2Plugin::SavedState&) { return p.restoreProgram (6); } },
    };

    // A state with Depth at 12 dB, as the "Strong" program (6) sets it.
    direct::Lv2Plugin donor (bundle, sampleRate, blockSize);
    donor.port ("Depth") = 12.0f;
    play (donor, 0.05, 0.0f);
    const auto saved = donor.saveState();
    expect (std::abs (donor.parameterValue ("Depth") - 12.0f) < 1.0e-4f, "the host's port sets Depth (12 dB)");

    for (const auto& change : changes)
    {
        direct::Lv2Plugin plugin (bundle, sampleRate, blockSize);
        play (plugin, 0.05, 0.0f);
        const auto portBefore = plugin.port ("Depth");

        expect (change.apply (plugin, saved), std::string ("the plug-in takes ") + change.what);
        play (plugin, 0.1, 0.0f); // several runs with the host's port unchanged
        expect (std::abs (plugin.parameterValue ("Depth") - 12.0f) < 1.0e-4f,
                std::string ("Depth stays at 12 dB after ") + change.what + " while the port still holds "
                    + std::to_string (portBefore) + " (reads " + std::to_string (plugin.parameterValue ("Depth")) + ")");

        // And the host's next change of the port is still the host's.
        plugin.port ("Depth") = 5.0f;
        play (plugin, 0.02, 0.0f);
        expect (std::abs (plugin.parameterValue ("Depth") - 5.0f) < 1.0e-4f,
                std::string ("after ") + change.what + ", moving the port to 5 dB reaches the plug-in");
    }

    return failures == 0 ? 0 : 1;
}

//==============================================================================
std::string readText (const std::string& path)
{
    std::ifstream in (path);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** The symbols of the blocks in `text` (between `from` and `to`) that contain `marker`. */
std::vector<std::string> symbolsIn (const std::string& text, size_t from, size_t to, const std::string& marker)
{
    std::vector<std::string> symbols;

    for (auto at = text.find ("lv2:symbol \"", from); at < to; at = text.find ("lv2:symbol \"", at + 1))
    {
        const auto start = text.rfind ('[', at), end = text.find (']', at);

        if (start == std::string::npos || start < from || end == std::string::npos)
            continue; // not inside a port's block: a port group's symbol

        const auto block = text.substr (start, end - start);

        if (marker.empty() || block.find (marker) != std::string::npos)
            symbols.push_back (text.substr (at + 12, text.find ('"', at + 12) - at - 12));
    }

    return symbols;
}

int presets (const std::string& bundle)
{
    // What a preset may set: the control inputs that are not on/off switches.
    const auto dsp = readText (bundle + "/dsp.ttl");
    std::vector<std::string> knobs;

    for (const auto& symbol : symbolsIn (dsp, 0, dsp.size(), "lv2:ControlPort"))
    {
        const auto at = dsp.find ("lv2:symbol \"" + symbol + "\"");
        const auto start = dsp.rfind ('[', at);
        const auto block = dsp.substr (start, dsp.find (']', at) - start);

        if (block.find ("lv2:InputPort") != std::string::npos && block.find ("lv2:toggled") == std::string::npos)
            knobs.push_back (symbol);
    }

    expect (knobs == std::vector<std::string> { "Depth", "PeakQ", "enrichment" }, "the knobs are Depth, PeakQ and enrichment");

    const auto manifest = readText (bundle + "/manifest.ttl");
    int count = 0;

    for (auto at = manifest.find ("a pset:Preset"); at != std::string::npos; at = manifest.find ("a pset:Preset", at + 1), ++count)
    {
        const auto end = std::min (manifest.find ("a pset:Preset", at + 1), manifest.size());
        const auto label = manifest.find ("rdfs:label \"", at);
        const auto name = manifest.substr (label + 12, manifest.find ('"', label + 12) - label - 12);
        const auto set = symbolsIn (manifest, at, end, "pset:value");
        std::string listed;

        for (const auto& s : set)
            listed += " " + s;

        expect (set == knobs, "preset \"" + name + "\" sets exactly the knobs:" + listed);
    }

    expect (count == 7, "seven presets (found " + std::to_string (count) + ")");
    return failures == 0 ? 0 : 1;
}

//==============================================================================
int restart (const std::string& format, const std::string& bundle)
{
    auto plugin = load (format, bundle);
    int64_t clock = 0;
    const auto loud = play (*plugin, 1.0, 1.0f, nullptr, &clock);
    plugin->restart();
    const auto after = play (*plugin, 0.5, 0.0f, nullptr, &clock);
    const auto peakDb = 20.0f * std::log10 (std::max (after, 1.0e-30f));

    std::cout << format << ": " << 20.0f * std::log10 (loud) << " dBFS while playing, " << peakDb
              << " dBFS peak from silence after the host's restart" << std::endl;
    expect (peakDb < -120.0f, format + ": silence in after a restart gives silence out (below -120 dBFS)");
    return failures == 0 ? 0 : 1;
}
//==============================================================================
int key (const std::string& bundle)
{
    const std::vector<std::string> keyPorts { "key_in_1", "key_in_2" };
    std::vector<float> silentKey, neverConnected, disconnected;

    for (auto* kept : { &silentKey, &neverConnected, &disconnected })
    {
        direct::Lv2Plugin plugin (bundle, sampleRate, blockSize, kept == &neverConnected ? keyPorts : std::vector<std::string> {});
        plugin.port ("keyInput") = 1.0f;

        if (kept == &disconnected)
            for (const auto& symbol : keyPorts)
                plugin.disconnect (symbol);

        play (plugin, 1.0, 1.0f, kept);
    }

    const auto finite = std::all_of (silentKey.begin(), silentKey.end(), [] (float x) { return std::isfinite (x); });
    expect (! silentKey.empty() && finite, "a silent key gives finite output");
    expect (neverConnected == silentKey, "key ports never connected: the output is a silent key's, sample for sample");
    expect (disconnected == silentKey, "key ports connected to nothing: the output is a silent key's, sample for sample");
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    try
    {
        if (args.size() == 4 && args[0] == "render")
            return render (args[1], args[2], args[3]);

        if (args.size() == 2 && args[0] == "ports")
            return ports (args[1]);

        if (args.size() == 3 && args[0] == "restart")
            return restart (args[1], args[2]);

        if (args.size() == 2 && args[0] == "presets")
            return presets (args[1]);

        if (args.size() == 2 && args[0] == "key")
            return key (args[1]);
    }
    catch (const std::exception& e)
    {
        std::cerr << "error: " << e.what() << std::endl;
        return 1;
    }

    std::cerr << "usage: " << argv[0] << " render VST3|LV2 BUNDLE OUT | ports LV2-BUNDLE | restart VST3|LV2 BUNDLE | presets LV2-BUNDLE | key LV2-BUNDLE" << std::endl;
    return 2;
}
