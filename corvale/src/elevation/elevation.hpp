#pragma once
// The elevation stage: plate motion, boundary classification, mountain
// uplift along converging boundaries, coast distance and terrain heights.

#include <array>
#include <cstdint>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "platform/error.hpp"

namespace corvale {

// Lengths the stage derives from its settings and world_span, in cells.
struct ElevationReaches {
    float reach = 1.0f;         // R: a mountain belt's reach from its boundary, at least 1
    std::int64_t margin = 1;    // ceil(R), the widening of an uplift box
    float plains_reach = 1.0f;  // Rp: distance from the coast to plain height, at least 1
    float coast_start = 0.0f;   // Cs: where collision uplift starts to ramp in
    float coast_full = 0.0f;    // Cf: where it reaches full strength
};

ElevationReaches elevation_reaches(const ElevationSettings& settings, double world_span);

// Fails only on a plate_vectors_max_speed that no speed can be drawn from
// (negative or not finite).
platform::Result<ElevationField> run_elevation(LandValueField land, const ElevationSettings& settings,
                                               const StageContext& context);

}  // namespace corvale
