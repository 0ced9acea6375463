#pragma once
// The only code that starts generation stages. Each runner first advances
// the stage before it, then starts its own worker once that output is
// there, and on later calls collects the finished result without blocking.
// Called from the state's own thread only; not re-entrant.

#include <cstdint>

#include "corvale/src/stage/stage.hpp"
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

void ensure_tectonic_plates(WorldToolApp& app);
void ensure_land_value(WorldToolApp& app);
void ensure_elevation(WorldToolApp& app);
void ensure_rainfall(WorldToolApp& app);
void ensure_hydrology(WorldToolApp& app);
void ensure_temperature(WorldToolApp& app);
void ensure_regions(WorldToolApp& app);
void ensure_resources(WorldToolApp& app);

// The runner a tab needs: its own stage; the biome tab runs temperature,
// the resources and upscale tabs run resources.
void ensure_tab_stage(WorldToolApp& app, Tab tab);

// Index of the stage that shows or exports a tab (0..6, 8).
std::uint8_t tab_stage_index(Tab tab);

// The pending flag of the slot with that stage index (false for 7 and above 8).
bool stage_pending(const WorldToolApp& app, std::uint8_t stage);
// Whether the slot with that stage index has a worker (running or not yet collected).
bool stage_has_worker(const WorldToolApp& app, std::uint8_t stage);
bool any_stage_pending(const WorldToolApp& app);
// Stage worker threads still running, abandoned ones included.
std::size_t running_stage_workers();

}  // namespace corvale::viewer
