#pragma once
// Texts of the pipeline list, the tab strip and the pipeline row: labels by
// tab number, stage times and the export file name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvale/src/viewer/mod/tab.hpp"

namespace corvale::viewer {

// Label of a tab in the pipeline list ("Biome") and in the tab strip and
// the pipeline row ("Biomes"); the others are the same in both.
std::string_view pipeline_list_label(Tab tab);
std::string_view tab_strip_label(Tab tab);

// A duration in seconds: "{:.2}s" from one second up, else "{:.2}ms".
std::string format_stage_time(double seconds);

// Hover text of a stage's tab: the label, a line break, then "Build time: "
// and the time, or "Not generated yet" without one.
std::string stage_caption_text(std::string_view label, std::optional<double> elapsed_seconds);

// Hover texts of the two tabs without a stage of their own.
inline constexpr std::string_view kBiomeTabHoverText =
    "Derived per cell from elevation, temperature, rainfall, water and coast distance.";
inline constexpr std::string_view kUpscaleTabHoverText =
    "Upscale\nRendered live from the camera below; nothing to build ahead of time.";

// "{stem}_seed_{seed}_world_{width}x{height}.png".
std::string export_file_name(std::string_view file_stem, std::uint64_t seed, std::uint32_t world_width,
                             std::uint32_t world_height);

// "{:.0}%  (scroll to zoom, drag to pan, double-click to reset)".
std::string zoom_hint_text(float view_zoom);

}  // namespace corvale::viewer
