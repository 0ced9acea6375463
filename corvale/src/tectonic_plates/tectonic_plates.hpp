#pragma once
// The tectonic plates stage: Poisson-disk plate seeds on the world grid, a
// well-spread subset of them as plate centres, every generation cell given
// to the nearest centre after bending its position with the boundary warp,
// per-plate centroids and the Delaunay diagram of the centres.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvale/src/noise/boundary_warp.hpp"
#include "corvale/src/noise/seeded_rng.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/tectonic_plates/poisson_disk.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

struct TectonicPlatesSettings;

// Plate indices are stored in 16 bits.
inline constexpr std::uint64_t kMaxPlateCount = 65535;

struct PlateCentroid {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PlateCentroid&, const PlateCentroid&) = default;
};

struct TectonicPlates {
    // One plate index per generation cell, row-major (y * width + x).
    platform::Raster<std::uint16_t> plate_ids;
    // Mean cell centre (x + 0.5, y + 0.5) of each plate's cells, in
    // generation-grid cells; (0, 0) for a plate that owns no cell.
    std::vector<PlateCentroid> plate_centroids;
    // triangulate() of the plate seed cells in plate order: site_a is the
    // seed cell of the lower plate index.
    std::vector<DiagramEdge> diagram;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const TectonicPlates&, const TectonicPlates&) = default;
};

// Seeds are sampled on the requested world grid (world_width x
// world_height); the raster, centroids and diagram live on the generation
// grid.
platform::Result<TectonicPlates> run_tectonic_plates(const TectonicPlatesSettings& settings,
                                                     const StageContext& context,
                                                     std::uint32_t world_width, std::uint32_t world_height,
                                                     std::uint32_t generation_width,
                                                     std::uint32_t generation_height);

// The steps of the stage, in the order it runs them.

// A seed's cell: a Poisson point truncated to integers (negative or NaN
// give 0, values beyond the range saturate).
struct SeedCell {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const SeedCell&, const SeedCell&) = default;
};

// The Poisson-disk spacing in world cells: world_scale * minimal distance /
// 1000, at least 1, rounded to f32.
float plate_seed_radius(double world_scale, std::uint32_t minimal_distance_between_plate_seeds);

std::vector<SeedCell> seed_cells(std::span<const PoissonPoint> points);

// The plates asked for, known before any seed: num_plates per square of
// side world_scale (scaled by cell_density squared), at least 1; none with
// use_seed_count_for_plates, where every seed is a plate.
std::optional<std::uint64_t> wanted_plate_count(const TectonicPlatesSettings& settings, double cell_density);

// Plates wanted for `seed_count` seeds: every seed with
// use_seed_count_for_plates, else wanted_plate_count at most the seed count.
std::uint64_t plate_count(const TectonicPlatesSettings& settings, double cell_density, std::uint64_t seed_count);

// Farthest-point selection: plate 0 is a random seed, every later plate the
// unchosen seed farthest from all earlier plates (ties: higher index).
// Returns seed indices in plate order. 1 <= count <= seeds.size().
std::vector<std::size_t> select_plate_seeds(std::span<const SeedCell> seeds, std::uint64_t count, SeededRng& rng);

// A world-grid seed cell on the generation grid.
SeedCell to_generation_cell(SeedCell cell, std::uint32_t world_width, std::uint32_t world_height,
                            std::uint32_t generation_width, std::uint32_t generation_height);

// Every cell's plate: the nearest plate seed cell to the cell's warped
// position; ties go to the lower plate index. 1 <= plates <= 65535.
platform::Raster<std::uint16_t> assign_plates(std::span<const SeedCell> plate_cells, const BoundaryWarp& warp,
                                              std::uint32_t width, std::uint32_t height);

// Mean cell centre of each plate's cells; (0, 0) for a plate without cells.
std::vector<PlateCentroid> accumulate_plate_centroids(std::span<const std::uint16_t> plate_ids, std::uint32_t width,
                                                      std::uint32_t height, std::size_t plate_count);

}  // namespace corvale
