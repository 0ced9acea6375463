#pragma once
// The geology map: a belt along each plate boundary takes the class of the
// nearest boundary kind; every other cell takes its plate's crust class.

#include <cstdint>
#include <vector>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/settings/resource_settings.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

struct GeologyMap {
    platform::Raster<GeologyClass> geology;  // row-major, width * height
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the plate raster, the continental flags and the grid size of `land`
// and the sites and class of each boundary. `tectonic_margin_width` is in
// thousandths of `world_span`. Errors carry only the check's message; the
// stage adds the context.
platform::Result<GeologyMap> build_geology_map(const LandValueField& land, const std::vector<PlateBoundary>& boundaries,
                                               float tectonic_margin_width, double world_span);

}  // namespace corvale
