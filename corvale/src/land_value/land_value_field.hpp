#pragma once
// The land value stage's output: the plate data carried on from the plates
// stage, a continental flag per plate, and a land value per cell (land where
// the value is at or above the water level).

#include <cstdint>
#include <vector>

#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

struct LandValueField {
    // The plates stage's raster, unchanged.
    platform::Raster<std::uint16_t> plate_ids;
    // One flag per plate, indexed by plate id.
    std::vector<bool> continental;
    // The plates stage's diagram and centroids, unchanged.
    std::vector<DiagramEdge> diagram;
    std::vector<PlateCentroid> plate_centroids;
    // Land value per cell, row-major.
    platform::Raster<float> cell_values;
    // Cells of the enclosed water bodies that were filled and listed as
    // lakes, body after body, each in flood order.
    std::vector<std::uint32_t> lake_cells;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const LandValueField&, const LandValueField&) = default;
};

// A deep copy, for stages that take the record by value.
LandValueField clone_land_value_field(const LandValueField& field);

}  // namespace corvale
