/*
 * Plain records that say where each resource may occur: a ResourceDef lists placement strings, a
 * PlacementProfile pairs an id with a ResourceRule, and ResourceSettings holds both lists. The
 * link is by string only, so these types do not check that a named profile exists.
 */
#pragma once
// The resource placement settings: geology margins, named placement profiles
// and the resources placed through them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

// A cell's geology class, stored as one byte.
enum class GeologyClass : std::uint8_t {
    // The values are explicit, since a renumbering would change the meaning of bytes already
    // stored.
    ContinentalInterior = 0,
    OceanicCrust = 1,
    ConvergentMargin = 2,
    DivergentRift = 3,
    TransformFault = 4,
};

struct ResourceRule {
    // An empty optional in this record means no condition is set, which is distinct from false or
    // a bound of 0.
    std::optional<bool> land;
    std::optional<bool> lake;
    std::optional<bool> river;
    std::vector<std::string> biomes;  // empty: any biome
    std::vector<GeologyClass> geology;  // empty: any class
    std::optional<float> elevation_min;
    std::optional<float> elevation_max;
    std::optional<float> temperature_min;
    std::optional<float> temperature_max;
    std::optional<float> humidity_min;
    std::optional<float> humidity_max;
    std::optional<float> coast_distance_max;
    // Compares floats exactly and lists in order, so the same biomes in another order make two
    // rules unequal.
    friend bool operator==(const ResourceRule&, const ResourceRule&) = default;
};

struct PlacementProfile {
    std::string id;
    ResourceRule when;
    friend bool operator==(const PlacementProfile&, const PlacementProfile&) = default;
};

struct ResourceNoise {
    double scale = 45.0;
    std::uint64_t octaves = 3;
    double lacunarity = 2.0;
    double persistence = 0.5;
    friend bool operator==(const ResourceNoise&, const ResourceNoise&) = default;
};

struct ResourceDef {
    std::string id;
    std::string name;
    std::array<std::uint8_t, 3> color{};
    std::vector<std::string> placement;
    float frequency = 0.0f;
    float richness = 1.0f;
    ResourceNoise noise;
    friend bool operator==(const ResourceDef&, const ResourceDef&) = default;
};

struct ResourceSettings {
    float tectonic_margin_width = 55.0f;
    std::vector<PlacementProfile> placement_profiles;
    std::vector<ResourceDef> resources;
    friend bool operator==(const ResourceSettings&, const ResourceSettings&) = default;
};

}  // namespace corvale
