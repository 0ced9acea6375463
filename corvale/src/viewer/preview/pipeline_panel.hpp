#pragma once
// The controls that choose the shown layer and how it looks: the pipeline
// list (wide layout), the tab strip and option rows (narrow layout), the
// resource visibility list and the pipeline row with "Export PNG". They
// change view options and drop cached textures; they never invalidate a
// stage.

#include <array>
#include <optional>

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

// The right-hand column of the wide layout.
void pipeline_panel(WorldToolApp& app, gui::Frame& frame);

// Completed durations of the eight stages, by stage index (7 unused).
using StageDurations = std::array<std::optional<StageDuration>, kWorldStages.size()>;  // by stage_index
StageDurations stage_durations(const WorldToolApp& app);

// The ten tab buttons in one row. True when a click changed `current`.
bool narrow_tab_strip(Tab& current, const StageDurations& durations, gui::Frame& frame);

// Option rows of the narrow layout, one wrapping row each.
void plate_option_row(WorldToolApp& app, gui::Frame& frame);
void elevation_option_row(WorldToolApp& app, gui::Frame& frame);
void elevation_mesh_height_row(WorldToolApp& app, gui::Frame& frame);
void plate_motion_legend_row();
void hydrology_option_row(WorldToolApp& app, gui::Frame& frame);
void hydrology_mesh_height_row(WorldToolApp& app, gui::Frame& frame);
void regions_option_row(WorldToolApp& app, gui::Frame& frame);

// "Mesh" with its height slider; shared by both layouts.
void mesh_toggle_row(WorldToolApp& app, bool& show_mesh, double& mesh_height, gui::Frame& frame);
// "Show all", "Hide all" and one check box per resource.
void resource_visibility_list(WorldToolApp& app, gui::Frame& frame);

// The option rows the layer view draws under the tab strip.
void narrow_option_rows(WorldToolApp& app, gui::Frame& frame);

// The pipeline row: tab label, total generation time, "Export PNG" and the
// last export's result.
void export_section(WorldToolApp& app, gui::Frame& frame);

}  // namespace corvale::viewer
