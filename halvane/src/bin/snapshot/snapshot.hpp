#pragma once
// Builds the ViewSnapshot from the engine on the worker thread: copies,
// converts and formats, and paints the territory raster on the pool.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "halvane/src/bin/snapshot/view_snapshot.hpp"
#include "halvane/src/lib/engine/engine.hpp"

namespace halvane::viewer {

// The territory raster's longer side at most.
inline constexpr std::uint32_t kTerritoryMaxSide = 384;

struct TerritoryClaim {
    std::int32_t chunk_x = 0;
    std::int32_t chunk_y = 0;
    float radius = 0.0f;  // chunks
    CivilisationId owner = 0;
};

// A raster of the world's shape with at most `max_side` texels on its
// longer side: round(min(max_side / longer side, 1) x each side), halves away
// from zero, at least 1.
Size2 scaled_raster_size(Size2 world_cells, std::uint32_t max_side);

// One texel per cell up to 384 cells on the longer side, scaled down beyond.
inline Size2 territory_size(Size2 world_cells) { return scaled_raster_size(world_cells, kTerritoryMaxSide); }

// The owner of texel `index` of a raster of `raster` texels over a world of
// `world_cells`: the covering claim nearest to the texel's chunk, the
// earliest on a tie; none when no claim covers it.
std::optional<CivilisationId> territory_owner_at(std::uint32_t index, Size2 raster, Size2 world_cells,
                                                 std::span<const TerritoryClaim> claims);

// RGBA texels (straight alpha) from the owners: the lineage colour, alpha
// 45 inside a territory and 210 on its border and the raster's edge.
Bytes territory_pixels(Size2 raster, std::span<const std::optional<CivilisationId>> owners,
                       const std::map<CivilisationId, CivilisationId>& lineage_parents);

// The complete snapshot; reads the engine only. Cannot fail.
ViewSnapshot build_view_snapshot(const HalvaneEngine& engine, std::uint64_t world_id, std::uint64_t seed,
                                 std::shared_ptr<const corvale::GeneratedWorld> world, std::uint32_t overview_width,
                                 std::uint32_t overview_height, std::shared_ptr<const Bytes> overview_pixels);

// The map's world placement, in integer halves: chunk 0 starts at the
// world's middle, so an axis of w cells runs from chunk -floor(w/2) to
// w - floor(w/2) - 1. Both in world tiles.
struct WorldBounds {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};
WorldBounds world_bounds(Size2 world_cells, std::uint32_t chunk_size);

}  // namespace halvane::viewer
