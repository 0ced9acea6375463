/*
 * Turns the biome statistics cached in the app into two plots, rebuilt on each call. Both
 * functions only read the statistics, which update_biome_statistics must have stored before; until
 * then they show the empty-view label. The numbers come from the helpers in biome_stats, and this
 * code maps them to plot items and colours. The one thing it caches is the rule regions texture.
 */
#include "corvale/src/viewer/preview/biome_plots_ui.hpp"

#include <imgui.h>

#include "corvale/src/viewer/preview/biome_stats.hpp"
#include "corvale/src/viewer/preview/empty_view_ui.hpp"
#include "corvale/src/viewer/step/texture_upload.hpp"
#include "gui/plot.hpp"

namespace corvale::viewer {

namespace {

ImU32 color_of(const std::array<std::uint8_t, 3>& c, std::uint8_t alpha = 255) {
    return IM_COL32(c[0], c[1], c[2], alpha);
}

}  // namespace

void classification_plot(WorldToolApp& app, gui::Frame& frame) {
    BiomeViewRecord& cache = app.biome_cache;
    if (!cache.climate_samples) {
        empty_view_label(app, frame);
        return;
    }
    const auto table = biome_table_or_default(app);
    // Drawn once and kept until the handle is reset. With no table the plot still appears, just
    // without its background.
    if (!cache.rule_regions_texture && table) {
        const RgbaImage image = rule_regions_image(*table);
        cache.rule_regions_texture =
            rgba_to_texture(frame.textures(), "biome-rule-regions", image.width, image.height, image.pixels);
    }

    gui::Plot plot;
    plot.id = "biome-climate";
    plot.x_label = "Temperature";
    plot.y_label = "Humidity";
    if (cache.rule_regions_texture) {
        // Centre 0.5 and size 1 lay the image over 0 to 1 on both axes, the range of temperature
        // and humidity it was classified for.
        plot.add(gui::PlotImage{"rule regions", texture_of(cache.rule_regions_texture).id(), {0.5, 0.5}, {1.0, 1.0}});
    }
    for (ClimateSeries& s : climate_series(app.biome_settings.defs, *cache.climate_samples)) {
        gui::PlotPoints points;
        points.name = s.name;
        points.color = color_of(s.color);
        points.radius = 2.5f;
        points.shape = gui::MarkerShape::square;
        points.filled = true;
        points.points.reserve(s.points.size());
        for (const auto& p : s.points) points.points.push_back({p[0], p[1]});
        plot.add(std::move(points));
    }
    gui::show_plot(plot);
}

void elevation_profile_plot(WorldToolApp& app, gui::Frame& frame) {
    const BiomeViewRecord& cache = app.biome_cache;
    if (!cache.elevation_histograms) {
        empty_view_label(app, frame);
        return;
    }
    const std::vector<BiomeDef>& defs = app.biome_settings.defs;
    const auto profile = elevation_profile(defs, *cache.elevation_histograms, cache.elevation_profile_range);
    // No profile means the low end of the range is not below the high end, as on flat terrain.
    if (!profile) {
        ImGui::TextUnformatted(kNoElevationRange);
        return;
    }

    gui::Plot plot;
    plot.id = "biome-elevation-profile";
    plot.x_label = "Elevation";
    plot.y_label = "Cells (log scale)";
    // Bar heights are ln(count + 1), so the label undoes that: a height of 4.615 reads 100.
    plot.y_ticks = [](double value, double) { return log_count_tick_label(value); };
    for (const ProfileSeries& s : profile->series) {
        gui::PlotBars bars;
        bars.name = s.name;
        // Alpha 51 of 255 fills at one fifth opacity; the outline is opaque.
        bars.fill = color_of(s.color, 51);
        bars.stroke = color_of(s.color);
        for (const ProfileBar& b : s.bars) bars.bars.push_back(gui::PlotBar{b.x, b.value, b.width, b.base});
        plot.add(std::move(bars));
    }
    for (const ProfileLine& l : profile->lines) plot.add(gui::PlotVLine{l.name, l.x, color_of(l.color), 1.0f});
    const auto histograms = &*cache.elevation_histograms;
    // The profile is local and is copied into the callback. The defs and histograms belong to the
    // app and are only referred to, so they must not be replaced while the plot is in use.
    plot.hover = [p = *profile, &defs, histograms](const std::string* item, gui::PlotPoint pointer) {
        return elevation_profile_hover(p, defs, *histograms, item, pointer.x);
    };
    gui::show_plot(plot);
}

}  // namespace corvale::viewer
