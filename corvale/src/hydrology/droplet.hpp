#pragma once
// Droplet erosion: droplets roll downhill with inertia, carving where they
// speed up and depositing where they slow or climb. They run in independent
// streams, each on its own copy of the surface; after every feedback pass the
// streams' changes are merged back.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

struct DropletBrushEntry {
    std::int64_t offset;  // dy * width + dx
    float weight;         // normalised: all weights sum to 1
};

using DropletBrush = std::vector<DropletBrushEntry>;

struct DropletStream {
    platform::Raster<float> surface;
    float max_change = 0.0f;
};

// Everything the streams share, fixed once per call.
struct DropletPlan {
    std::int64_t brush_radius = 1;
    std::int64_t margin = 3;
    std::uint32_t step_limit = 1;
    float amount_scale = 1.0f;
    std::uint64_t streams = 1;
    std::uint64_t passes = 1;
    std::uint64_t total_droplets = 0;
    std::uint64_t droplets_per_stream_pass = 0;
};

struct DropletStarts {
    std::vector<std::uint32_t> cells;  // start cells, row by row
    std::vector<float> cumulative;     // cumulative weights, same order
};

struct DropletSetup {
    DropletPlan plan;
    DropletStarts starts;
};

// The plan and start cells of a run, or nullopt when droplet erosion leaves
// the surface alone (no droplets, a grid within the margins, no start cell,
// no weight, or fewer droplets than streams x passes).
std::optional<DropletSetup> plan_droplet_erosion(std::span<const std::uint8_t> land_mask,
                                                std::span<const float> moisture, std::uint32_t width,
                                                std::uint32_t height, float cell_length,
                                                const DropletErosionSettings& settings);

// Streams allowed by the memory budget for surface copies and by the
// setting; computed in 64 bits so any u32 budget is safe.
std::uint64_t droplet_stream_count(std::uint32_t surface_memory_budget_mb, std::uint32_t concurrent_streams,
                                   std::uint32_t width, std::uint32_t height);

// Brush radius in cells: round(erosion_radius / cell_length), below 2 gives 1.
std::int64_t droplet_brush_radius(std::uint32_t erosion_radius, float cell_length);

DropletBrush make_droplet_brush(std::int64_t radius, std::uint32_t width);

// The seed of stream `stream` in feedback pass `pass`.
std::uint64_t droplet_stream_seed(std::uint64_t seed, std::uint64_t stream, std::uint64_t pass);

// Runs every stream of one pass in parallel; each simulates the plan's
// droplets per stream on its own surface.
void droplet_erosion_pass(std::vector<DropletStream>& streams, std::span<const float> base,
                          std::span<const std::uint8_t> land_mask, const DropletStarts& starts,
                          const DropletBrush& brush, const DropletPlan& plan,
                          const DropletErosionSettings& settings, std::uint64_t seed, std::uint64_t pass,
                          std::uint32_t width, std::uint32_t height);

// Adds to every cell the mean change of the streams that changed it.
void merge_droplet_streams(std::span<float> surface, const std::vector<DropletStream>& streams);

// Changes the surface in place; returns the largest single change.
float run_droplet_erosion(std::span<float> surface, std::span<const std::uint8_t> land_mask,
                          std::span<const float> moisture, std::uint64_t seed, std::uint32_t width,
                          std::uint32_t height, float cell_length, const DropletErosionSettings& settings);

}  // namespace corvale
