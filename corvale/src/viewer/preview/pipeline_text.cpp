/*
 * Turns tabs, durations, sizes and zoom levels into the short strings the viewer shows. The
 * functions are pure and share no state; stage_caption_text gets its time part from
 * format_stage_time, so hover texts and time figures agree in format.
 */
#include "corvale/src/viewer/preview/pipeline_text.hpp"

#include <fmt/format.h>

namespace corvale::viewer {

std::string_view pipeline_list_label(Tab tab) { return tab_label(tab); }

std::string_view tab_strip_label(Tab tab) { return tab == Tab::Biome ? "Biomes" : tab_label(tab); }

std::string format_stage_time(double seconds) {
    // The unit is chosen before rounding, so 0.999999 prints as "1000.00ms", not "1.00s".
    if (seconds >= 1.0) return fmt::format("{:.2f}s", seconds);
    return fmt::format("{:.2f}ms", seconds * 1000.0);
}

std::string stage_caption_text(std::string_view label, std::optional<double> elapsed_seconds) {
    if (!elapsed_seconds) return fmt::format("{}\nNot generated yet", label);
    return fmt::format("{}\nBuild time: {}", label, format_stage_time(*elapsed_seconds));
}

std::string export_file_name(std::string_view file_stem, std::uint64_t seed, std::uint32_t world_width,
                             std::uint32_t world_height) {
    return fmt::format("{}_seed_{}_world_{}x{}.png", file_stem, seed, world_width, world_height);
}

// view_zoom is a ratio, so 1.5 prints as "150%".
std::string zoom_hint_text(float view_zoom) {
    return fmt::format("{:.0f}%  (scroll to zoom, drag to pan, double-click to reset)", view_zoom * 100.0f);
}

}  // namespace corvale::viewer
