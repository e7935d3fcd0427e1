#pragma once

// The IDs hosts store in their projects: never rename them.
namespace ParameterIds
{
inline constexpr const char* depth = "Depth";
inline constexpr const char* peakQ = "PeakQ";
inline constexpr const char* enrichment = "enrichment";
inline constexpr const char* bypass = "bypass";
} // namespace ParameterIds
