#pragma once
// The overview image of a world: at most 2048 pixels on the longer side,
// each the mean biome colour of at most 4 x 4 of the cells it covers.

#include <cstdint>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/bin/snapshot/view_snapshot.hpp"

namespace halvane::viewer {

inline constexpr std::uint32_t kOverviewMaxSide = 2048;

Size2 overview_size(Size2 world_cells);

// RGB bytes, rows top to bottom; rows are computed in parallel.
Bytes render_overview(const corvale::GeneratedWorld& world, Size2 size);

}  // namespace halvane::viewer
