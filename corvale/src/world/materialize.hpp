#pragma once
// Turns the stage outputs of a generation grid into a world at the requested,
// larger size: bilinear resampling through a per-worker row cache, detail
// noise near the coast and on land, the coast distance recomputed at full
// resolution, regions by nearest cell and rivers redrawn as connected lines.
// Only the quantised rasters and the coast mask exist at full size.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/world/generated_world.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// One axis of the bilinear plan, one entry per target index: the two source
// indices around the target centre and the weight of `upper`.
struct ResampleAxis {
    std::vector<std::uint32_t> lower;
    std::vector<std::uint32_t> upper;
    std::vector<float> weight;
    friend bool operator==(const ResampleAxis&, const ResampleAxis&) = default;
};

// Source length n, target length m; three empty lists when n is 0.
ResampleAxis build_resample_axis(std::uint32_t n, std::uint32_t m);

// Two source rows resampled along x, each tagged with its source row.
struct RowCache {
    inline static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<float> rows[2];
    std::uint32_t tags[2] = {kEmpty, kEmpty};
};

// Two zeroed buffers of `width` values, both slots empty.
RowCache new_row_cache(std::uint32_t width);

// The slot (0 or 1) holding source row `wanted` resampled along x; computes
// it into the slot not holding `keep` when no slot holds it yet.
std::size_t load_source_row(std::span<const float> src, std::uint32_t src_width, const ResampleAxis& columns,
                            RowCache& cache, std::uint32_t wanted, std::uint32_t keep);

// Fills `out` (the target width) with the bilinear values of target row y;
// all zeros when the source or either plan is empty.
void resample_row(std::span<const float> src, std::uint32_t src_width, const ResampleAxis& columns,
                  const ResampleAxis& rows, RowCache& cache, std::uint32_t y, std::span<float> out);

struct MinMax {
    float min;
    float max;
    friend bool operator==(const MinMax&, const MinMax&) = default;
};

// Minimum and maximum ignoring NaN; (3.4028235e38, -3.4028235e38) for an
// empty or all-NaN raster. Chunked with a fixed grain and reduced in chunk
// order, so exact and independent of the thread count.
MinMax parallel_min_max(std::span<const float> values);

// Emits DEBUG "materialize pass finished" {pass, elapsed_ms since
// `pass_start`} and returns now, the start of the next pass.
std::chrono::steady_clock::time_point emit_pass_finished(std::string_view pass,
                                                         std::chrono::steady_clock::time_point pass_start);

// Land elevation e at world cell (x, y) with its detail: a faint grain
// everywhere and two finer lattices that grow in above 0.32; the change never
// exceeds 0.093.
float elevation_detail(float e, std::uint64_t seed, std::uint32_t x, std::uint32_t y);

// Adds one cell index to a river cell set (no effect when present).
void insert_cell_index(RiverCellSet& cells, std::uint32_t index);

// The world at W x H from the stage outputs of the gw x gh generation grid,
// framed by the "materialize" stage events. Region ids and resources move
// into the world; the other stage outputs are only read.
platform::Result<GeneratedWorld> materialize_world(platform::Raster<std::uint16_t> region_ids,
                                                   ResourcesOutput resources, const WorldSettings& settings,
                                                   std::shared_ptr<const BiomeTable> biome_table,
                                                   const ReconstructionParams& reconstruction, std::uint32_t gw,
                                                   std::uint32_t gh, std::uint32_t W, std::uint32_t H,
                                                   std::span<const float> land_values,
                                                   const HydrologyOutput& hydrology,
                                                   std::span<const float> moisture,
                                                   std::span<const float> temperature);

}  // namespace corvale
