#pragma once
// The relief renderers' source for a kept set of stage outputs.

#include <span>

#include "corvale/src/testing/stage_outputs.hpp"
#include "corvale/src/viewer/render/world_relief.hpp"

namespace corvale::viewer::testing {

// The world relief of `s` over the given generation-grid elevation (the
// elevation stage's or the eroded one).
inline WorldReliefSource relief_source(const corvale::testing::StageOutputs& s, std::span<const float> elevation) {
    return WorldReliefSource{
        .land_values = s.land.cell_values,
        .elevation = elevation,
        .lake_depth = s.hydrology.lake_depth,
        .generation_width = s.grid.generation_width,
        .generation_height = s.grid.generation_height,
        .world_width = s.settings.world_width,
        .world_height = s.settings.world_height,
        .params = s.reconstruction(),
    };
}

}  // namespace corvale::viewer::testing
