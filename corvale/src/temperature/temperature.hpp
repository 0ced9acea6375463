#pragma once
// The temperature stage: a latitude profile, warmest on the middle row, bent
// by noise and cooled with the eroded elevation.

#include <cstdint>

#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

struct TemperatureField {
    // width * height values in 0..1, row-major (y * width + x).
    platform::Raster<float> temperature;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const TemperatureField&, const TemperatureField&) = default;
};

struct TemperatureInput {
    TemperatureSettings settings;
    // Only `elevation` is read (with width and height); the other rasters are
    // released on entry.
    HydrologyOutput hydrology;
    StageContext context;
};

// More warp octaves than this are refused: each one costs a table entry and
// a noise sample per cell, and past this they add nothing a cell can show.
inline constexpr std::uint64_t kMaxLatitudeWarpOctaves = 16;

// Fails only on latitude_warp_octaves above kMaxLatitudeWarpOctaves:
// "latitude warp octaves must be at most 16". The hydrology elevation must
// hold width * height values.
platform::Result<TemperatureField> run_temperature(TemperatureInput input);

}  // namespace corvale
