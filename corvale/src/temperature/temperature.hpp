#pragma once
// The temperature stage: a latitude profile, warmest on the middle row, bent
// by noise and cooled with the eroded elevation.

#include <cstdint>

#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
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

// Cannot fail. The hydrology elevation must hold width * height values.
TemperatureField run_temperature(TemperatureInput input);

}  // namespace corvale
