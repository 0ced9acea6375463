/*
 * Decides whether a kind needs a natural site by testing which limits are present, so a `river` of
 * false counts too.
 */
#include "pellmark/src/business_kind_def.hpp"

namespace pellmark {

bool has_requirements(const EnvironmentRequirements& e) {
    return !e.resource_clauses.empty() || !e.any_biomes.empty() || e.land.has_value() || e.river.has_value() ||
           e.lake.has_value() || e.elevation_min.has_value() || e.elevation_max.has_value() ||
           e.humidity_min.has_value() || e.humidity_max.has_value() || e.coast_distance_max.has_value();
}

}  // namespace pellmark
