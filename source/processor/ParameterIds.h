#pragma once

#include "processor/ParameterTable.h"

// Short names for the IDs of the parameter table, for code that binds to one parameter.
namespace ParameterIds
{
inline constexpr const char* depth = ParameterTable::spec (ParameterTable::depth).id;
inline constexpr const char* peakQ = ParameterTable::spec (ParameterTable::peakQ).id;
inline constexpr const char* enrichment = ParameterTable::spec (ParameterTable::enrichment).id;
inline constexpr const char* bypass = ParameterTable::spec (ParameterTable::bypass).id;
inline constexpr const char* delta = ParameterTable::spec (ParameterTable::delta).id;
inline constexpr const char* lowLatency = ParameterTable::spec (ParameterTable::lowLatency).id;
inline constexpr const char* keyInput = ParameterTable::spec (ParameterTable::keyInput).id;
} // namespace ParameterIds
