#pragma once
// The resources stage's output: the geology map of the generation grid and
// the compiled, shared resource registry that cell queries read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/settings/resource_settings.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// A placement profile with its biome names resolved against the biome table.
// The profile's id lives only in the map used while building.
struct ProfileEntry {
    ResourceRule rule;
    std::vector<std::uint16_t> biome_indices;  // in list order, repeats kept
};

struct ResourceEntry {
    ResourceDef def;
    std::vector<std::uint16_t> profile_indices;  // first occurrence order, no repeats
    FractalPerlin noise_field;
    double norm = 1.0;  // normaliser of the noise sum
};

// Immutable once built; shared by reference count.
struct ResourceRegistry {
    std::vector<ResourceEntry> resources;  // index = position
    std::vector<ProfileEntry> profiles;    // index = position
    std::unordered_map<std::string, std::uint16_t> resource_index;
    std::shared_ptr<const BiomeTable> biome_table;
};

struct ResourcesOutput {
    platform::Raster<GeologyClass> geology;  // row-major, geology_width * geology_height
    std::uint32_t geology_width = 0;
    std::uint32_t geology_height = 0;
    std::uint32_t target_width = 0;   // grid that geology lookups are scaled to
    std::uint32_t target_height = 0;
    std::shared_ptr<const ResourceRegistry> registry;
    double world_scale = 0.0;  // divisor of the resource noise coordinates
};

// Inserts or overwrites id -> index; true when the id was already present.
bool index_map_insert(std::unordered_map<std::string, std::uint16_t>& map, const std::string& id,
                      std::uint16_t index);

// The index of a resource id, or nothing.
std::optional<std::uint16_t> resource_index_of(const ResourceRegistry& registry, const std::string& id);

// Re-targets geology lookups and noise scaling to the world's own grid.
platform::Result<ResourcesOutput> validate_resource_target(ResourcesOutput output, std::uint32_t target_width,
                                                           std::uint32_t target_height, double world_scale);

}  // namespace corvale
