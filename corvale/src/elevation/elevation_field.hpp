#pragma once
// The elevation stage's output: terrain heights, distance to water, plate
// motion and the classified boundaries between neighbouring plates.

#include <array>
#include <cstdint>
#include <vector>

#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// A plate's motion per unit of time, in cells.
struct PlateVector {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PlateVector&, const PlateVector&) = default;
};

enum class PlateBoundaryClass : std::uint8_t { divergent = 0, convergent = 1, transform = 2 };

// One diagram edge whose two sites lie on different plates.
struct PlateBoundary {
    std::uint64_t kind = 0;              // the diagram edge's kind, copied
    std::array<double, 2> a{};           // the diagram edge's a, copied
    std::array<double, 2> b{};           // the diagram edge's b, copied
    std::array<float, 2> relative_motion{};  // vector of the plate under site_a minus site_b's
    std::array<float, 2> site_a{};       // cell coordinates (x, y)
    std::array<float, 2> site_b{};
    float normal_speed = 0.0f;           // relative_motion along the unit vector site_a -> site_b
    PlateBoundaryClass class_ = PlateBoundaryClass::transform;  // `class` is a keyword
    friend bool operator==(const PlateBoundary&, const PlateBoundary&) = default;
};

struct ElevationField {
    platform::Raster<float> elevation;       // width * height, row-major
    platform::Raster<float> coast_distance;  // cells to the nearest water; 0 on water
    std::vector<PlateVector> plate_vectors;      // per plate id
    std::vector<PlateCentroid> plate_centroids;  // moved on from the land value field
    std::vector<PlateBoundary> boundaries;   // in diagram order
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A deep copy, for stages that take the field by value while it is still needed.
ElevationField clone_elevation_field(const ElevationField& field);

}  // namespace corvale
