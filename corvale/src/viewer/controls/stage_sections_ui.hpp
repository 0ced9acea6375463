#pragma once
// The bodies of the side panel's nine sections. Each lowers its section's
// pending stage as its rows commit; the panel then invalidates from it.

#include <optional>

#include "corvale/src/stage/stage.hpp"
#include "corvale/src/viewer/controls/side_panel.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

struct SectionContext {
    WorldToolApp& app;
    gui::Frame& frame;
    std::optional<WorldStage> stage;  // the section's own (settings_sections)
    std::optional<WorldStage>& pending;
    SidePanelEvents& events;
};

void tectonic_plates_panel(SectionContext& s);
void land_value_panel(SectionContext& s);
void elevation_panel(SectionContext& s);
void rainfall_panel(SectionContext& s);
void hydrology_panel(SectionContext& s);
void temperature_panel(SectionContext& s);
void regions_panel(SectionContext& s);
void biome_panel(SectionContext& s);
void resources_panel(SectionContext& s);

}  // namespace corvale::viewer
