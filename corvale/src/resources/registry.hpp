#pragma once
// Compiles the resource settings into the shared registry: profile biome
// names resolved to biome indices, resource placement names to profile
// indices, and one seeded fractal noise per resource.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/settings/resource_settings.hpp"
#include "platform/error.hpp"

namespace corvale {

// FNV-1a 64 of the id, XOR the world seed, XOR a fixed constant.
std::uint64_t resource_noise_seed(std::string_view id, std::uint64_t world_seed);

// Sum of persistence^i for i = 0 .. max(octaves, 1) - 1, at least 2^-52.
double resource_noise_norm(std::uint64_t octaves, double persistence);

// Checks in order and reports the first failure, with the context
// "building the resource registry".
platform::Result<std::shared_ptr<const ResourceRegistry>> build_resource_registry(
    std::vector<PlacementProfile> placement_profiles, std::vector<ResourceDef> resources,
    std::shared_ptr<const BiomeTable> biome_table, std::uint64_t seed);

}  // namespace corvale
