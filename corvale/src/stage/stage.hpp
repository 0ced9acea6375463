#pragma once
// The generation grid, the context every stage reads, and the stage wrapper
// that times a stage and logs its events.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/elapsed.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace corvale {

struct WorldSettings;

// The generation stages in the order they run; the one numbering of stages
// used by the driver and the tool.
enum class WorldStage : std::uint8_t {
    tectonic_plates,
    land_value,
    elevation,
    rainfall,
    hydrology,
    temperature,
    regions,
    biome_table,
    resources,
};

inline constexpr std::array<WorldStage, 9> kWorldStages{
    WorldStage::tectonic_plates, WorldStage::land_value, WorldStage::elevation,   WorldStage::rainfall,
    WorldStage::hydrology,       WorldStage::temperature, WorldStage::regions,    WorldStage::biome_table,
    WorldStage::resources,
};

// The stage's position in kWorldStages, for tables indexed by stage.
constexpr std::size_t stage_index(WorldStage stage) { return static_cast<std::size_t>(stage); }

// The name the stage's log events carry ("tectonic_plates").
std::string_view stage_name(WorldStage stage);

struct GenerationGrid {
    std::uint32_t generation_width = 0;
    std::uint32_t generation_height = 0;
    double generation_scale = 1.0;
    friend bool operator==(const GenerationGrid&, const GenerationGrid&) = default;
};

// Sizes the generation grid: the long side is capped at
// max_generation_dimension (0 acts as 1), keeping the aspect ratio.
GenerationGrid generation_grid_size(std::uint32_t world_width, std::uint32_t world_height,
                                    std::uint32_t max_generation_dimension);

struct StageContext {
    std::uint64_t seed = 0;
    double zoom = 1.0;
    double requested_mean_side = 0.0;
    double generation_scale = 1.0;
    float water_level_threshold = 0.5f;
};

// The context for a run of the given settings on a grid of the given scale.
StageContext make_stage_context(const WorldSettings& settings, double generation_scale);

// zoom * 16000: the world's extent in generator units at the requested size.
double world_scale(const StageContext& ctx);
// zoom * 16000 * generation_scale: the same extent on the generation grid.
double world_span(const StageContext& ctx);
// Requested cells per unit of world scale; 1 when the scale is not a
// positive finite number.
double cell_density(const StageContext& ctx);

inline constexpr std::string_view kWorldTarget = "corvale::world";

// Runs one stage's work (a callable returning platform::Result<T>), logging
// "corvale stage starting", then "corvale stage finished" with elapsed_ms or
// "corvale stage failed" with the error's outermost message.
template <class Work>
auto run_stage(std::string_view stage, Work&& work) -> decltype(work()) {
    platform::log::debug(kWorldTarget, "corvale stage starting", {{"stage", stage}});
    const auto start = std::chrono::steady_clock::now();
    auto result = work();
    if (result) {
        platform::log::info(kWorldTarget, "corvale stage finished", {{"stage", stage}, {"elapsed_ms", platform::elapsed_ms(start)}});
    } else {
        platform::log::warn(kWorldTarget, "corvale stage failed", {{"stage", stage}, {"error", result.error().outermost()}});
    }
    return result;
}

template <class Work>
auto run_stage(WorldStage stage, Work&& work) -> decltype(work()) {
    return run_stage(stage_name(stage), std::forward<Work>(work));
}

}  // namespace corvale
