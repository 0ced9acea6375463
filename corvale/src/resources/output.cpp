/*
 * Fills and queries the id-to-position map of the registry, and re-targets a finished resources
 * output. The insert helper tells the registry builder about duplicates; the lookup reads the map
 * left behind. The re-targeting step owns its copy of the output and returns it changed or fails.
 */
#include "corvale/src/resources/output.hpp"

#include <cmath>
#include <utility>

namespace corvale {

bool index_map_insert(std::unordered_map<std::string, std::uint16_t>& map, const std::string& id,
                      std::uint16_t index) {
    const auto [it, inserted] = map.insert_or_assign(id, index);
    // insert_or_assign reports true for a fresh key, hence the negation.
    return !inserted;
}

std::optional<std::uint16_t> resource_index_of(const ResourceRegistry& registry, const std::string& id) {
    const auto it = registry.resource_index.find(id);
    if (it == registry.resource_index.end()) return std::nullopt;
    return it->second;
}

platform::Result<ResourcesOutput> validate_resource_target(ResourcesOutput output, std::uint32_t target_width,
                                                           std::uint32_t target_height, double world_scale) {
    // The scale is a divisor later on, so zero must fail too.
    if (!std::isfinite(world_scale) || !(world_scale > 0.0)) {
        return platform::fail("resource world scale must be finite and positive");
    }
    if (target_width == 0 || target_height == 0) {
        return platform::fail("resource target dimensions must be non-zero");
    }
    output.target_width = target_width;
    output.target_height = target_height;
    output.world_scale = world_scale;
    return output;
}

}  // namespace corvale
