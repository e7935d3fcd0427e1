#pragma once

#include <array>

/** How a parameter's value reads as text in a host. */
enum class ValueText
{
    decibels,   // "2.8dB"
    oneDecimal, // "67.0"
    percent,    // "42%"
    toggle      // a switch; the framework's "On"/"Off"
};

/** One host parameter, described once. */
struct ParameterSpec
{
    const char* id;   // what hosts store in their projects: never rename
    const char* name; // what hosts show
    float minimum, maximum, interval, skew, defaultValue;
    ValueText text;
    int firstStateVersion; // saved states older than this lack it and give it its default
    bool automatable = true; // a mode switch that changes the latency is set by hand, not automated
};

/** Every host parameter, in the hosts' index order. The layout, the listener, the first read,
    the saved state and the dispatch are all driven by this table; new parameters go at the end
    so that hosts keep the indices and IDs of the old ones.
*/
namespace ParameterTable
{
enum Index : int
{
    depth,
    peakQ,
    enrichment,
    bypass,
    delta,
    lowLatency,
    keyInput,
    count
};

inline constexpr std::array<ParameterSpec, count> entries { {
    { "Depth",      "Anti-masking",        0.0f,  18.0f, 0.1f, 0.6f, 2.8f,  ValueText::decibels,   1 },
    { "PeakQ",      "Q",                   36.0f, 100.0f, 0.1f, 0.6f, 67.0f, ValueText::oneDecimal, 1 },
    { "enrichment", "Harmonic enrichment", 0.0f,  100.0f, 1.0f, 1.0f, 42.0f, ValueText::percent,    1 },
    { "bypass",     "Bypass",              0.0f,  1.0f,   1.0f, 1.0f, 0.0f,  ValueText::toggle,     1 },
    { "delta",      "Listen to change",    0.0f,  1.0f,   1.0f, 1.0f, 0.0f,  ValueText::toggle,     2 },
    { "lowLatency", "Low latency",         0.0f,  1.0f,   1.0f, 1.0f, 0.0f,  ValueText::toggle,     3, false },
    { "keyInput",   "Key input",           0.0f,  1.0f,   1.0f, 1.0f, 0.0f,  ValueText::toggle,     3 },
} };

inline constexpr const ParameterSpec& spec (Index index) noexcept { return entries[(size_t) index]; }
} // namespace ParameterTable
