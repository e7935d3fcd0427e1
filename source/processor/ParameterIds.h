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
} // namespace ParameterIds
