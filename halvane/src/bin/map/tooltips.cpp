/*
 * Turns a parcel, or the ground under a map point, into a title, a subtitle, an accent colour and
 * rows of text. A parcel's rows come from its fields, with the status derived from its
 * construction and staffing. For a tile the point becomes a cell index, which picks the chunk's
 * sample, and a tile index from the world's corner, which picks the detail values.
 */
#include "halvane/src/bin/map/tooltips.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "corvale/src/world/cell_sample.hpp"
#include "halvane/src/bin/map/detail_lattice.hpp"
#include "halvane/src/bin/map/zones.hpp"

namespace halvane::viewer {
namespace {

// A cast from a double out of range is undefined, hence the clamp first; NaN would pass through it
// and becomes 0.
std::int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

std::uint32_t saturate_u32(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

}  // namespace

// The order decides: construction hides the rest, and idle wins over staffing. The test for no
// jobs must precede that for no workers, or 0 of 0 would read as unstaffed.
std::string parcel_status(const ParcelView& p) {
    if (p.construction) return "under construction";
    if (!p.operational) return "idle";
    if (p.max_workers == 0) return "operational";
    if (p.workers == 0) return "operational, unstaffed";
    if (p.workers < p.max_workers) return "operational, understaffed";
    return "operational";
}

MapTooltip parcel_tooltip(const ParcelView& p) {
    const Zone& zone = zone_of(p.land_use);
    MapTooltip t;
    t.title = p.kind_name;
    t.subtitle = fmt::format("{}, {}", zone.name, parcel_status(p));
    t.accent = opaque(zone.r, zone.g, zone.b);
    t.rows.emplace_back("Workers", fmt::format("{} / {}", p.workers, p.max_workers));
    if (p.construction) {
        const auto& c = *p.construction;
        // No required labor gives 0% instead of a division by zero; 3 of 12 gives 25%.
        const float percent = c.labor_required > 0.0f ? 100.0f * c.labor_done / c.labor_required : 0.0f;
        t.rows.emplace_back("Build progress",
                            fmt::format("{:.0f} / {:.0f} labor ({:.0f}%)", c.labor_done, c.labor_required, percent));
        t.rows.emplace_back("Materials due", fmt::format("{}", c.materials_due));
    }
    t.rows.emplace_back("Owner", p.owner_text);
    t.rows.emplace_back("Resident", p.resident_text);
    t.rows.emplace_back("Land", fmt::format("{:.1f} tiles", p.land_tiles));
    t.rows.emplace_back("Location", fmt::format("parcel {}, block {}, district {}", p.parcel_id, p.block_id, p.district_id));
    t.rows.emplace_back("Founded", fmt::format("day {}", p.founded_day));
    return t;
}

std::optional<MapTooltip> tile_tooltip(const ViewSnapshot& snap, std::array<float, 2> map) {
    if (!snap.world || !snap.world->biome_table) return std::nullopt;
    const auto& world = *snap.world;
    const std::int64_t cs = std::max<std::uint32_t>(snap.chunk_size, 1);
    const std::int64_t W = snap.world_cells.width;
    const std::int64_t H = snap.world_cells.height;
    // Integer halves, as everywhere on the map: chunk 0 starts at the middle.
    const std::int64_t ix = saturate_i32(std::floor(static_cast<double>(map[0]) / cs)) + W / 2;
    // Floor, not truncation, or points just below 0 would land in chunk 0. With 8 cells of 4
    // tiles, -17 gives -5 + 4 = -1, which is outside.
    const std::int64_t iy = saturate_i32(std::floor(static_cast<double>(map[1]) / cs)) + H / 2;
    if (ix < 0 || iy < 0 || ix >= W || iy >= H) return std::nullopt;
    const auto s = corvale::sample_world_cell(world, static_cast<std::uint32_t>(ix), static_cast<std::uint32_t>(iy));
    const std::int64_t chunk_x = ix - W / 2;
    const std::int64_t chunk_y = iy - H / 2;
    const std::int64_t tile_x = saturate_i32(std::floor(map[0]));
    const std::int64_t tile_y = saturate_i32(std::floor(map[1]));
    // At -10 with 4-tile chunks the chunk is -3, so the tile in it is -10 + 12 = 2.
    const std::int64_t in_x = std::clamp<std::int64_t>(tile_x - cs * chunk_x, 0, cs - 1);
    const std::int64_t in_y = std::clamp<std::int64_t>(tile_y - cs * chunk_y, 0, cs - 1);
    // Counted from the world's corner: 5.5 with 8 chunks of 4 tiles gives floor(5.5 + 16) = 21.
    // The sum in double keeps the fraction at large coordinates.
    const std::uint32_t gx = saturate_u32(std::floor(static_cast<double>(map[0]) + static_cast<double>(cs * (W / 2))));
    const std::uint32_t gy = saturate_u32(std::floor(static_cast<double>(map[1]) + static_cast<double>(cs * (H / 2))));
    const DetailContext ctx = detail_context(world, snap.world_tiles.width, snap.world_tiles.height);
    const float x = detail_land_value(ctx, gx, gy);
    const std::uint16_t b = detail_tile_biome(world, ctx, snap.seed, gx, gy);
    const auto& defs = world.biome_table->defs;
    // An index past the table gives a name instead of a read out of bounds.
    auto biome_id = [&](std::uint16_t i) { return i < defs.size() ? defs[i].id : std::string("unknown"); };

    MapTooltip t;
    // This is the tile's biome; the chunk's, in a row below, can differ.
    t.title = biome_id(b);
    t.subtitle = "Terrain, this tile";
    if (b < defs.size()) t.accent = opaque(defs[b].color[0], defs[b].color[1], defs[b].color[2]);
    else t.accent = opaque(0, 0, 0);
    t.rows.emplace_back("Chunk", fmt::format("({}, {})", chunk_x, chunk_y));
    t.rows.emplace_back("Tile in chunk", fmt::format("({}, {})", in_x, in_y));
    t.rows.emplace_back("Chunk biome", biome_id(s.biome));
    // A tile exactly at the threshold is land; the unrounded value is compared.
    t.rows.emplace_back("Land value",
                        fmt::format("{:.3f} ({})", x, x >= world.water_level_threshold ? "land" : "water"));
    t.rows.emplace_back("Elevation", fmt::format("{:.3f}", s.elevation));
    t.rows.emplace_back("Rainfall", fmt::format("{:.2f}", s.moisture));
    t.rows.emplace_back("Humidity", fmt::format("{:.2f}", s.humidity));
    t.rows.emplace_back("Temperature", fmt::format("{:.2f}", s.temperature));
    // River and lake can both apply; with neither, the row is left out.
    std::string water;
    if (s.river) water = "river chunk";
    if (s.lake_depth > 0.0f) {
        if (!water.empty()) water += ", ";
        water += fmt::format("lake, depth {:.3f}", s.lake_depth);
    }
    if (!water.empty()) t.rows.emplace_back("Water", water);
    return t;
}

}  // namespace halvane::viewer
