/*
 * Builds small inputs for the resources tests: plate rasters from a rule, boundaries, biome
 * tables, placement profiles and resource definitions. The helpers set only the fields a test is
 * likely to look at and leave the others at their type's defaults; a test that needs more edits
 * the returned value.
 */
#pragma once
// Hand-made stage inputs for the resources tests.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/settings/resource_settings.hpp"

namespace corvale::testing {

// A plate raster from a per-cell rule.
template <class PlateAt>
LandValueField make_land(std::uint32_t width, std::uint32_t height, std::vector<bool> continental, PlateAt plate_at) {
    LandValueField land;
    land.width = width;
    land.height = height;
    land.continental = std::move(continental);
    land.plate_ids.resize(static_cast<std::size_t>(width) * height);
    // Sized from the id raster, so both hold one entry per cell.
    land.cell_values.assign(land.plate_ids.size(), 0.5f);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Row-major order: in a raster 64 wide, (3, 2) is written to 2 * 64 + 3 = 131.
            land.plate_ids[static_cast<std::size_t>(y) * width + x] = plate_at(x, y);
        }
    }
    return land;
}

inline PlateBoundary boundary(float ax, float ay, float bx, float by, PlateBoundaryClass cls) {
    PlateBoundary b;
    b.site_a = {ax, ay};
    b.site_b = {bx, by};
    b.class_ = cls;
    return b;
}

// A biome table that knows only its ids.
inline std::shared_ptr<const BiomeTable> biome_table_of(const std::vector<std::string>& ids) {
    auto table = std::make_shared<BiomeTable>();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        BiomeDef def;
        def.id = ids[i];
        table->defs.push_back(def);
        // The index is the position in `defs`. If an id repeats, emplace keeps the first index
        // while `defs` holds both entries.
        table->biome_index.emplace(ids[i], static_cast<std::uint16_t>(i));
    }
    return table;
}

inline PlacementProfile profile(std::string id, std::vector<std::string> biomes = {}) {
    PlacementProfile p;
    p.id = std::move(id);
    p.when.biomes = std::move(biomes);
    return p;
}

inline ResourceDef resource(std::string id, std::vector<std::string> placement, float frequency = 0.5f) {
    ResourceDef r;
    // Must come before `id` is moved from below, or the name would be built from a string whose
    // text is gone.
    r.name = id.empty() ? std::string("Unnamed") : id + " name";
    r.id = std::move(id);
    r.color = {1, 2, 3};
    r.placement = std::move(placement);
    r.frequency = frequency;
    return r;
}

}  // namespace corvale::testing
