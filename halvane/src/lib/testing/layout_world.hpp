#pragma once
// Small hand-made worlds for the city layout's tests: land everywhere unless
// a test paints sea, lake or river cells; no detail noise unless asked for.

#include <cstdint>
#include <memory>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane::testing {

inline corvale::GeneratedWorld layout_world(std::uint32_t width, std::uint32_t height, std::uint32_t chunk_size) {
    return *small_world(width, height, [](std::uint32_t, std::uint32_t) { return true; }, {}, chunk_size);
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
