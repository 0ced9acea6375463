#include "corvale/src/world/generated_world.hpp"

#include <cstddef>

namespace corvale {

RiverCellSet river_set_from_mask(std::span<const std::uint8_t> mask) {
    std::size_t count = 0;
    for (const std::uint8_t b : mask) count += b == 1 ? 1 : 0;
    RiverCellSet set;
    set.reserve(count);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == 1) set.insert(static_cast<std::uint32_t>(i));
    }
    return set;
}

LakeDepths lake_depth_map_from_raster(std::span<const float> depths) {
    LakeDepths out;
    out.cells = depths.size();
    std::size_t count = 0;
    for (const float d : depths) count += d != 0.0f ? 1 : 0;
    out.depths.reserve(count);
    for (std::size_t i = 0; i < depths.size(); ++i) {
        // -0 compares equal to 0 and is left out; a NaN is not zero.
        if (depths[i] != 0.0f) out.depths.emplace(static_cast<std::uint32_t>(i), depths[i]);
    }
    return out;
}

void drop_generated_world(GeneratedWorld& world) { world = GeneratedWorld{}; }

}  // namespace corvale
