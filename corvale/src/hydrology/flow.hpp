#pragma once
// Flow routing: depression filling, steepest-descent receivers and flow
// accumulation down the drainage tree; and the working values the
// hydrology kernels share.

#include <cstdint>
#include <span>
#include <vector>

#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/hydrology/neighbours.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// Raise applied to each step away from the spill point of a filled depression.
inline constexpr float kFillStep = 0.00001f;

// Values derived once per stage run from its input and settings.
struct HydrologyWorkingValues {
    float cell_length = 0.0f;   // one generation cell in thousandths of world_span
    float flow_scale = 0.0f;
    platform::Raster<float> flow_source;       // per moisture entry
    platform::Raster<std::uint8_t> land_mask;  // per grid cell
    float talus_drop = 0.0f;
    float erosion_coefficient = 0.0f;
    std::uint64_t min_lake_cells = 1;
};

HydrologyWorkingValues hydrology_working_values(const HydrologySettings& settings, double world_span,
                                                std::span<const float> moisture,
                                                std::span<const float> cell_values, std::uint32_t width,
                                                std::uint32_t height, float water_level_threshold);

// Water for routing: the threshold above the land value (a value beyond the
// raster reads as 0; NaN counts as land).
inline bool is_routing_water(std::span<const float> cell_values, std::size_t i, float water_level_threshold) {
    const float v = i < cell_values.size() ? cell_values[i] : 0.0f;
    return water_level_threshold > v;
}

struct FilledSurface {
    platform::Raster<float> filled;
    std::vector<std::uint64_t> order;  // land cells as they left the queue
};

struct FlowRouting {
    platform::Raster<float> filled;
    std::vector<std::uint64_t> order;
    platform::Raster<std::uint32_t> receiver;
    platform::Raster<float> flow;
};

FilledSurface priority_flood_fill(std::span<const float> surface, std::span<const float> cell_values,
                                  std::uint32_t width, std::uint32_t height, float water_level_threshold);

void priority_flood_fill_into(FilledSurface& out, std::span<const float> surface, std::span<const float> cell_values,
                              std::uint32_t width, std::uint32_t height, float water_level_threshold);

// Writes every cell of `receiver`, resizing it only when its size differs.
void find_receivers_into(platform::Raster<std::uint32_t>& receiver, std::span<const float> filled,
                         std::span<const float> cell_values, std::uint32_t width, std::uint32_t height,
                         float water_level_threshold);

platform::Raster<std::uint32_t> find_receivers(std::span<const float> filled, std::span<const float> cell_values,
                                               std::uint32_t width, std::uint32_t height,
                                               float water_level_threshold);

void accumulate_flow_into(platform::Raster<float>& flow, std::span<const std::uint64_t> order,
                          std::span<const std::uint32_t> receiver, std::span<const float> flow_source);

platform::Raster<float> accumulate_flow(std::span<const std::uint64_t> order,
                                        std::span<const std::uint32_t> receiver,
                                        std::span<const float> flow_source);

// The same as route_flow, reusing the buffers `out` already holds (a loop
// of routings allocates once).
void route_flow_into(FlowRouting& out, std::span<const float> surface, std::span<const float> cell_values,
                     std::uint32_t width, std::uint32_t height, float water_level_threshold,
                     std::span<const float> flow_source);

FlowRouting route_flow(std::span<const float> surface, std::span<const float> cell_values, std::uint32_t width,
                       std::uint32_t height, float water_level_threshold, std::span<const float> flow_source);

}  // namespace corvale
