#pragma once
// The hydrology stage: erodes the elevation raster, routes water over it and
// marks rivers and lakes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

inline constexpr std::string_view kHydrologyTarget = "corvale::hydrology::input";

// What the stage receives. Rasters are row-major, width * height values.
struct HydrologyInput {
    platform::Raster<float> elevation;        // ElevationField::elevation
    platform::Raster<float> cell_values;      // LandValueField::cell_values
    std::vector<std::uint32_t> lake_cells;    // LandValueField::lake_cells
    platform::Raster<float> moisture;         // MoistureField::moisture
    std::uint64_t seed = 0;                   // StageContext::seed
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    HydrologySettings settings;
    double world_span = 0.0;                  // zoom * 16000 * generation_scale
    float water_level_threshold = 0.0f;       // StageContext::water_level_threshold
};

inline constexpr std::uint32_t kNoReceiver = 0xFFFFFFFFu;

struct HydrologyOutput {
    platform::Raster<float> elevation;          // eroded surface
    platform::Raster<float> flow;               // accumulated flow on the final surface
    platform::Raster<std::uint8_t> river_mask;  // 1 on river cells
    platform::Raster<float> lake_depth;         // > 0 exactly on lake cells
    platform::Raster<std::uint32_t> receiver;   // kNoReceiver where a cell drains nowhere
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Runs the whole stage on the calling thread, using the shared pool inside.
HydrologyOutput run_hydrology(HydrologyInput input);

HydrologyOutput clone_hydrology_output(const HydrologyOutput& output);

}  // namespace corvale
