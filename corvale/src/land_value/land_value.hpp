#pragma once
// The land value stage: land rises inside continental plates away from
// their ocean-facing boundaries, fractal noise breaks up the coasts, a
// radial mask keeps land towards the middle, and small enclosed seas are
// filled in (some of them listed as lakes).

#include <cstdint>

#include "corvale/src/land_value/land_mask.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "platform/error.hpp"

namespace corvale {

// More noise octaves than this are refused: each one costs a table entry and
// a noise sample per cell, and the finest are lost on the grid anyway.
inline constexpr std::uint64_t kMaxLandValueNoiseOctaves = 16;

// Fails on a continental_plate_probability outside [0, 1] (or NaN):
// "continental plate probability must be in [0, 1]", and on noise octaves
// above kMaxLandValueNoiseOctaves: "land value noise octaves must be at
// most 16".
platform::Result<LandValueField> run_land_value(TectonicPlates plates, const LandValueSettings& settings,
                                                const StageContext& context);

}  // namespace corvale
