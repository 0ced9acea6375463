#pragma once
// Business kinds: one type of enterprise and building a settlement can found.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellmark {

// Land use of a parcel; selects its district.
enum class LandUse : std::uint8_t {
    Residential = 0,
    Commercial = 1,
    Industrial = 2,
    Civic = 3,
    Agricultural = 4,
    Extractive = 5,
};

// Who owns and finances a new business of a kind.
enum class OwnershipKind : std::uint8_t { Institutional = 0, Public = 1, Private = 2 };

// A good id with a quantity, or a cultural value name with a weight.
using GoodQuantity = std::pair<std::string, float>;
using NameWeight = std::pair<std::string, float>;

struct SiteRequirements {
    LandUse land_use = LandUse::Residential;
    std::uint16_t frontage = 0;
    std::uint16_t depth = 0;
    friend bool operator==(const SiteRequirements&, const SiteRequirements&) = default;
};

struct ResourceSiteClause {
    std::vector<std::string> any_of;
    float min_abundance = 1.1920929e-7f;  // the f32 epsilon: any trace of the resource
    friend bool operator==(const ResourceSiteClause&, const ResourceSiteClause&) = default;
};

struct EnvironmentRequirements {
    std::vector<ResourceSiteClause> resource_clauses;
    std::vector<std::string> any_biomes;
    std::optional<bool> land;
    std::optional<bool> river;
    std::optional<bool> lake;
    std::optional<float> elevation_min;
    std::optional<float> elevation_max;
    std::optional<float> humidity_min;
    std::optional<float> humidity_max;
    std::optional<float> coast_distance_max;
    float search_radius_km = 0.4f;
    bool satellite = false;
    friend bool operator==(const EnvironmentRequirements&, const EnvironmentRequirements&) = default;
};

// True when the kind needs a natural site rather than a parcel. The search
// radius and the satellite flag only say how such a site is used.
bool has_requirements(const EnvironmentRequirements& environment);

struct DevelopmentRule {
    float min_population = 0.0f;
    float population_per_instance = 0.0f;
    float base_desire = 0.0f;
    std::vector<NameWeight> cultural_affinities;
    friend bool operator==(const DevelopmentRule&, const DevelopmentRule&) = default;
};

struct BusinessKindDef {
    std::string id;
    std::string name;
    std::vector<GoodQuantity> inputs;
    std::optional<std::string> output_good;
    float output_per_worker = 0.0f;
    bool requires_land = false;
    float land_per_worker = 0.0f;
    std::uint16_t max_workers = 0;
    bool intersettlement = false;
    std::int64_t construction_cost_money = 0;
    std::vector<GoodQuantity> construction_cost_goods;
    bool requires_tools = false;
    std::optional<std::string> diversity_group;
    std::uint16_t diversity_limit = 0;
    float construction_labor = 0.0f;
    std::uint8_t priority = 0;
    std::optional<std::uint8_t> employment_priority;
    bool bootstrap = false;
    bool essential = false;
    std::uint16_t residential_capacity = 0;
    OwnershipKind ownership = OwnershipKind::Institutional;
    std::optional<DevelopmentRule> development;
    SiteRequirements site;
    EnvironmentRequirements environment;
    friend bool operator==(const BusinessKindDef&, const BusinessKindDef&) = default;
};

}  // namespace pellmark
