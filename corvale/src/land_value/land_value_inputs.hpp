#pragma once
// The per-cell part of the land value stage: continental flags, the
// ocean-facing boundary sources, their chamfer distance and the cell value.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// The lengths the stage derives from its settings, the context, the plate
// count and the grid, all in generation-grid cells.
struct LandValueScales {
    double world_span = 0.0;
    double falloff = 1.0;       // width of the rise from an ocean-facing boundary
    double noise_length = 0.0;  // wavelength of the land noise's first octave
    double diag = 0.0;          // sqrt(width * height)
    double sea_limit = 0.0;     // enclosed bodies up to this many cells become land
    double lake_limit = 0.0;    // ... and up to this many become listed lakes
};

LandValueScales land_value_scales(const LandValueSettings& settings, const StageContext& context,
                                  std::size_t plate_count, std::uint32_t width, std::uint32_t height);

// One flag per plate (1 continental); plate i draws one u64 from a
// generator of its own seeded with seed XOR i.
std::vector<std::uint8_t> continental_flags(std::uint64_t seed, std::size_t plate_count, double probability);

// 0 on a cell with a 4-neighbour on another plate where at least one of the
// two plates is oceanic, kDistanceUnreached elsewhere.
platform::Raster<float> boundary_sources(std::span<const std::uint16_t> plate_ids,
                                         std::span<const std::uint8_t> continental, std::uint32_t width,
                                         std::uint32_t height);

// Two-pass chamfer distance in place: weight 1 for orthogonal steps and
// 1.4142135 for diagonals.
void chamfer_distance(std::span<float> grid, std::uint32_t width, std::uint32_t height);

// Everything land_value_at_cell reads, prepared once per run.
struct LandValueInputs {
    std::span<const std::uint16_t> plate_ids;
    std::span<const std::uint8_t> continental;
    std::span<const float> boundary_distance;
    const FractalPerlin* noise = nullptr;
    LandMask land_mask;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double falloff = 1.0;              // cells
    double inverse_noise_length = 1.0;  // 1 / noise length
    double diag = 0.0;                  // sqrt(width * height)
    double plate_strength = 0.0;
    double noise_strength = 0.0;
};

// The rise away from ocean-facing boundaries on continental plates, plus
// weighted noise, times the land mask.
float land_value_at_cell(const LandValueInputs& in, std::size_t cell);

}  // namespace corvale
