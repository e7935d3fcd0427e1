#pragma once

#include <array>

/** A named setting of the three sound controls. Bypass and "Listen to change" are left as
    they are: choosing a preset never switches the plug-in in or out. */
struct FactoryPreset
{
    const char* name;
    float depthDb;
    float peakQ;
    float enrichmentPercent;
};

/** The programs hosts list in their preset menus; "Default" first, equal to the parameters'
    defaults. The README says what each is for. */
namespace FactoryPresets
{
inline constexpr std::array<FactoryPreset, 7> all { {
    { "Default",        2.8f,  67.0f, 42.0f },
    { "Gentle bass",    1.8f,  80.0f, 25.0f },
    { "DI bass",        4.0f,  60.0f, 65.0f },
    { "Kick and bass",  6.0f,  75.0f, 30.0f },
    { "Sub-heavy 808",  5.0f,  50.0f, 75.0f },
    { "Full mix",       1.5f,  90.0f, 18.0f },
    { "Strong",        12.0f,  45.0f, 85.0f },
} };

inline constexpr int count = (int) all.size();
} // namespace FactoryPresets
