#pragma once
// The only code that starts generation stages. Each runner first advances
// the stage before it, then starts its own worker once that output is
// there, and on later calls collects the finished result without blocking.
// Called from the state's own thread only; not re-entrant.

#include <array>
#include <cstdint>

#include "corvale/src/stage/stage.hpp"
#include "corvale/src/viewer/mod/worker_thread.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// The world values every worker receives, taken when it is started.
struct StageWorldParams {
    std::uint64_t seed = 0;
    double zoom = 1.0;
    float water_level_threshold = 0.5f;
    double world_mean_side = 0.0;  // sqrt(world_width * world_height)
    double generation_scale = 1.0;
};

StageWorldParams stage_world_params(const WorldToolApp& app);

// The generator's context for those values.
StageContext stage_context(const StageWorldParams& params);

// The stages the tool runs in workers, in chain order; each needs the one
// before it. The biome table has no worker: it is built where it is needed.
inline constexpr std::array<WorldStage, 8> kWorkerStages{
    WorldStage::tectonic_plates, WorldStage::land_value, WorldStage::elevation, WorldStage::rainfall,
    WorldStage::hydrology,       WorldStage::temperature, WorldStage::regions,  WorldStage::resources,
};

void ensure_tectonic_plates(WorldToolApp& app);
void ensure_land_value(WorldToolApp& app);
void ensure_elevation(WorldToolApp& app);
void ensure_rainfall(WorldToolApp& app);
void ensure_hydrology(WorldToolApp& app);
void ensure_temperature(WorldToolApp& app);
void ensure_regions(WorldToolApp& app);
void ensure_resources(WorldToolApp& app);

// The runner of a stage; nothing for the biome table.
void ensure_stage(WorldToolApp& app, WorldStage stage);
// The runner of the stage a tab needs (tab_stage).
void ensure_tab_stage(WorldToolApp& app, Tab tab);

// The pending flag of the stage's slot (false for the biome table).
bool stage_pending(const WorldToolApp& app, WorldStage stage);
// Whether the stage's slot has a worker (running or not yet collected), or
// waits for its abandoned worker to finish before it starts one.
bool stage_has_worker(const WorldToolApp& app, WorldStage stage);
bool any_stage_pending(const WorldToolApp& app);
// The sum of every stage's last completed duration.
StageDuration total_stage_elapsed(const WorldToolApp& app);
// Whether a worker of `last` or of a stage before it is still there: while
// none is, a pending `last` waits for nothing (an earlier stage failed).
bool chain_has_worker(const WorldToolApp& app, WorldStage last);

}  // namespace corvale::viewer
