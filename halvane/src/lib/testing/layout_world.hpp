#pragma once
// Small hand-made worlds for the city layout's tests and benchmarks: land
// everywhere unless a test paints sea, lake or river cells; no detail noise
// unless asked for.

#include <cstdint>
#include <memory>

#include "corvale/src/world/generated_world.hpp"

namespace halvane::testing {

// Land value in 1/1024 steps: 1.0 is land, 0.0 water (threshold 0.5).
inline corvale::GeneratedWorld layout_world(std::uint32_t width, std::uint32_t height, std::uint32_t chunk_size) {
    corvale::GeneratedWorld w;
    const std::size_t cells = std::size_t{width} * height;
    w.land_value.codes.assign(cells, std::uint16_t{1024});
    w.land_value.offset = 0.0f;
    w.land_value.step = 1.0f / 1024.0f;
    w.width = width;
    w.height = height;
    w.generation_width = width;
    w.generation_height = height;
    w.chunk_size = chunk_size;
    w.water_level_threshold = 0.5f;
    w.reconstruction.water_level_threshold = 0.5f;
    w.reconstruction.noise_strength = 0.0;
    w.lake_depth_cells = cells;
    return w;
}

inline std::uint32_t cell_index(const corvale::GeneratedWorld& w, std::uint32_t x, std::uint32_t y) {
    return y * w.width + x;
}
inline void paint_sea(corvale::GeneratedWorld& w, std::uint32_t x, std::uint32_t y) {
    w.land_value.codes[cell_index(w, x, y)] = 0;
}
inline void paint_lake(corvale::GeneratedWorld& w, std::uint32_t x, std::uint32_t y) {
    w.lake_depth[cell_index(w, x, y)] = 1.0f;
}
inline void paint_river(corvale::GeneratedWorld& w, std::uint32_t x, std::uint32_t y) {
    w.river_cells.insert(cell_index(w, x, y));
}

inline std::shared_ptr<const corvale::GeneratedWorld> share(corvale::GeneratedWorld w) {
    return std::make_shared<const corvale::GeneratedWorld>(std::move(w));
}

}  // namespace halvane::testing
