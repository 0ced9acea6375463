#pragma once
// The settings side panel: title, the world rows, status lines, "Live
// update" with "Generate all", then one collapsible section per stage. Every
// committed edit invalidates the earliest stage it affects and every later
// one.

#include <cstdint>
#include <optional>

#include "corvale/src/viewer/controls/settings_files.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

// What the window has to follow up on after the panel was drawn.
struct SidePanelEvents {
    // A generate button was clicked: the chain up to this stage (resources
    // for "Generate all") is to be brought up to date, whichever tab is
    // shown. A runner starts or collects one stage per call, so one call at
    // the click alone would stop after the first stage.
    std::optional<WorldStage> generate_up_to;
};

// "Save as default" and "Reload default" use `files`.
SidePanelEvents settings_side_panel(WorldToolApp& app, gui::Frame& frame, const SettingsFiles& files);

// The nine section headers, in panel order, with their hover texts
// (empty for none) and the first stage their edits invalidate. The biome
// section has none: biomes are classified while drawing, so its edits reset
// the biome view and the resources stage instead.
struct SectionHeader {
    const char* title;
    const char* description;
    std::optional<WorldStage> stage;
};
extern const SectionHeader settings_sections[9];

}  // namespace corvale::viewer
