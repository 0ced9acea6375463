#pragma once
// Generation-size rasters brought to a finer target grid, for the world
// tool's export: plain bilinear enlargement with aligned cell centres, land
// values with fractal detail that fades in near the water level, and
// elevations with value-noise relief on land. The arithmetic is the
// generator's own (the world materialisation gives the same values cell for
// cell), evaluated per target cell.

#include <cstdint>
#include <span>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// The source value at target cell (col, row) by bilinear interpolation
// between source cell centres. 0 for an empty source or a zero source side;
// a zero target side counts as 1; corners past the end of the list read 0.
float bilinear_coarse_sample(std::span<const float> source, std::uint32_t source_width,
                             std::uint32_t source_height, std::uint32_t target_width,
                             std::uint32_t target_height, std::uint32_t col, std::uint32_t row);

// Every target cell's bilinear_coarse_sample, row-major, computed on the pool.
platform::Raster<float> reconstruct_parallel(std::span<const float> source, std::uint32_t source_width,
                                             std::uint32_t source_height, std::uint32_t target_width,
                                             std::uint32_t target_height);

// Land values: bilinear, plus the detail octaves near the threshold.
struct FadedDetailInputs {
    std::span<const float> source;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::uint32_t target_width = 0;  // at least 1
    std::uint32_t target_height = 0;
    std::span<const DetailOctave> octaves;  // from detail_octaves
    double strength = 0.0;                  // the land value noise_strength
    float threshold = 0.5f;                 // the water level
};

// Target cell k (column k mod target width, row k / target width).
float reconstruct_cell_faded(const FadedDetailInputs& in, std::uint64_t k);

// Elevations: bilinear, plus relief grain on land that grows with height.
struct ReliefDetailInputs {
    std::span<const float> source;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::uint32_t target_width = 0;  // at least 1
    std::uint32_t target_height = 0;
    std::span<const float> land_values;  // target grid, already enlarged
    float water_level = 0.5f;
    std::uint64_t seed = 0;  // the world seed
};

float reconstruct_cell_detail(const ReliefDetailInputs& in, std::uint64_t k);

// True when some value is greater than 0 (NaN is not); the parts of the
// search stop once one of them finds such a value.
bool any_positive_parallel(std::span<const float> values);

}  // namespace corvale
