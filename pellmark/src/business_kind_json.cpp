/*
 * Describes to the platform's JSON reader how business kinds, their nested records and their enums
 * are laid out, and parses one kind with these descriptions. A record's table ties each key to a
 * member and marks it as required or defaulted. Parsing starts at the BusinessKindDef table and
 * goes down through the member types to the tables of the nested records and enums. The order of
 * the rows matters: a record may also be written as an array, whose values are matched to the rows
 * by position.
 */
#include "pellmark/src/business_kind_json.hpp"

namespace pellmark {

namespace json = platform::json;

// Inserting or moving a row changes the meaning of array-form data: the first value is `id` and
// the 24th is `environment`. When several required fields are absent, the error names the first in
// this order.
const json::RecordSchema<BusinessKindDef>& json_schema(json::Tag<BusinessKindDef>) {
    using K = BusinessKindDef;
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid; C++ guards the initialisation when threads race for it. The name given here
    // appears in errors such as `expected struct BusinessKindDef`. A defaulted row keeps the
    // member's initial value when its key is absent, but takes null only where the member is an
    // optional.
    static const auto schema = json::RecordSchema<K>("BusinessKindDef")
                                   .required("id", &K::id)
                                   .required("name", &K::name)
                                   .defaulted("inputs", &K::inputs)
                                   .defaulted("output_good", &K::output_good)
                                   .required("output_per_worker", &K::output_per_worker)
                                   .defaulted("requires_land", &K::requires_land)
                                   .defaulted("land_per_worker", &K::land_per_worker)
                                   .required("max_workers", &K::max_workers)
                                   .defaulted("intersettlement", &K::intersettlement)
                                   .required("construction_cost_money", &K::construction_cost_money)
                                   .defaulted("construction_cost_goods", &K::construction_cost_goods)
                                   .defaulted("requires_tools", &K::requires_tools)
                                   .defaulted("diversity_group", &K::diversity_group)
                                   .defaulted("diversity_limit", &K::diversity_limit)
                                   .required("construction_labor", &K::construction_labor)
                                   .required("priority", &K::priority)
                                   .defaulted("employment_priority", &K::employment_priority)
                                   .defaulted("bootstrap", &K::bootstrap)
                                   .defaulted("essential", &K::essential)
                                   .defaulted("residential_capacity", &K::residential_capacity)
                                   .defaulted("ownership", &K::ownership)
                                   .defaulted("development", &K::development)
                                   .required("site", &K::site)
                                   .defaulted("environment", &K::environment);
    return schema;
}

// No row has a default, so a site must give its land use and both sides: `["civic",4]` fails for
// want of a depth.
const json::RecordSchema<SiteRequirements>& json_schema(json::Tag<SiteRequirements>) {
    static const auto schema = json::RecordSchema<SiteRequirements>("SiteRequirements")
                                   .required("land_use", &SiteRequirements::land_use)
                                   .required("frontage", &SiteRequirements::frontage)
                                   .required("depth", &SiteRequirements::depth);
    return schema;
}

// All rows are defaulted, so `{}` gives the same record as leaving the environment out. Null and
// absent both leave an optional limit unset. An array may stop early: `[[],["marsh"]]` fills the
// first two rows and leaves the radius at 0.4.
const json::RecordSchema<EnvironmentRequirements>& json_schema(json::Tag<EnvironmentRequirements>) {
    using E = EnvironmentRequirements;
    static const auto schema = json::RecordSchema<E>("EnvironmentRequirements")
                                   .defaulted("resource_clauses", &E::resource_clauses)
                                   .defaulted("any_biomes", &E::any_biomes)
                                   .defaulted("land", &E::land)
                                   .defaulted("river", &E::river)
                                   .defaulted("lake", &E::lake)
                                   .defaulted("elevation_min", &E::elevation_min)
                                   .defaulted("elevation_max", &E::elevation_max)
                                   .defaulted("humidity_min", &E::humidity_min)
                                   .defaulted("humidity_max", &E::humidity_max)
                                   .defaulted("coast_distance_max", &E::coast_distance_max)
                                   .defaulted("search_radius_km", &E::search_radius_km)
                                   .defaulted("satellite", &E::satellite);
    return schema;
}

// An empty `any_of` list satisfies this table; check_business_kind refuses it later.
const json::RecordSchema<ResourceSiteClause>& json_schema(json::Tag<ResourceSiteClause>) {
    static const auto schema = json::RecordSchema<ResourceSiteClause>("ResourceSiteClause")
                                   .required("any_of", &ResourceSiteClause::any_of)
                                   .defaulted("min_abundance", &ResourceSiteClause::min_abundance);
    return schema;
}

// Affinity names are plain strings here, so an unknown one parses and is turned down by
// check_business_kind.
const json::RecordSchema<DevelopmentRule>& json_schema(json::Tag<DevelopmentRule>) {
    static const auto schema = json::RecordSchema<DevelopmentRule>("DevelopmentRule")
                                   .required("min_population", &DevelopmentRule::min_population)
                                   .required("population_per_instance", &DevelopmentRule::population_per_instance)
                                   .required("base_desire", &DevelopmentRule::base_desire)
                                   .defaulted("cultural_affinities", &DevelopmentRule::cultural_affinities);
    return schema;
}

// Names match case exactly: `Industrial` is refused. The error for an unknown name lists the
// accepted ones in this order.
const json::EnumSchema<LandUse>& json_schema(json::Tag<LandUse>) {
    static const json::EnumSchema<LandUse> schema("LandUse", {{"residential", LandUse::Residential},
                                                              {"commercial", LandUse::Commercial},
                                                              {"industrial", LandUse::Industrial},
                                                              {"civic", LandUse::Civic},
                                                              {"agricultural", LandUse::Agricultural},
                                                              {"extractive", LandUse::Extractive}});
    return schema;
}

const json::EnumSchema<OwnershipKind>& json_schema(json::Tag<OwnershipKind>) {
    static const json::EnumSchema<OwnershipKind> schema("OwnershipKind",
                                                        {{"institutional", OwnershipKind::Institutional},
                                                         {"public", OwnershipKind::Public},
                                                         {"private", OwnershipKind::Private}});
    return schema;
}

// Settles shape and types only: a cost of -500 parses, and 1e39 becomes an infinite float. The
// ranges hold only once check_business_kind has passed the result.
template <>
platform::Result<BusinessKindDef> parse_definition<BusinessKindDef>(std::string_view text) {
    return json::from_json<BusinessKindDef>(text);
}

}  // namespace pellmark
