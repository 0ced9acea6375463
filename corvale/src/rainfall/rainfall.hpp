#pragma once
// The rainfall stage: vapour picked up over the sea is carried along eight
// wind directions, rains out over land, and the eight results are blended
// per row by the prevailing wind angle.

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/rainfall/moisture_field.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

struct RainfallInput {
    RainfallSettings settings;
    ElevationField elevation;            // only elevation, width and height are read
    platform::Raster<float> cell_values;  // LandValueField::cell_values
    StageContext context;                // water_level_threshold, zoom, generation_scale
};

// Cannot fail; draws no random numbers.
MoistureField run_rainfall(RainfallInput input);

}  // namespace corvale
