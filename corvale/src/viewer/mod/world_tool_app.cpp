/*
 * Builds, loads and reads back the one WorldToolApp. new_world_tool_app fills the state from
 * built-in values, then runs the default document through apply_world_settings, the same path any
 * later settings take. That function stores the values, tests that the biome rules compile and
 * invalidates the stages. collect_world_settings is its inverse. Scale and world span are computed
 * from the current size, limit and zoom on each call, so callers must set those fields before
 * asking for either.
 */
#include "corvale/src/viewer/mod/world_tool_app.hpp"

#include <utility>

#include <fmt/format.h>

#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/settings_json.hpp"
#include "corvale/src/viewer/mod/invalidation.hpp"

namespace corvale::viewer {

GenerationGrid app_generation_grid(const WorldToolApp& app) {
    return generation_grid_size(app.world_width, app.world_height, app.max_generation_dimension);
}

double app_generation_scale(const WorldToolApp& app) { return app_generation_grid(app).generation_scale; }

// With zoom 1, a 16000 x 16000 world and a limit of 1200, the scale is 0.075 and the span 1200.
double app_world_span(const WorldToolApp& app) { return app.zoom * 16000.0 * app_generation_scale(app); }

// If the document does not parse, the values set first remain and settings_error says why; no
// invalidation runs then, so settings_generation stays 0.
WorldToolApp new_world_tool_app(std::optional<std::uint64_t> seed) {
    WorldToolApp app;
    const WorldSettings defaults = load_default_world_settings();
    app.seed = defaults.seed;
    app.zoom = defaults.zoom;
    app.world_width = defaults.world_width;
    app.world_height = defaults.world_height;
    app.chunk_size = defaults.chunk_size;
    app.max_generation_dimension = defaults.max_generation_dimension;
    app.water_level_threshold = defaults.water_level_threshold;
    app.square_world = app.world_width == app.world_height;

    // Section defaults first; the document below replaces them.
    app.tectonic_plates.settings = TectonicPlatesSettings{};
    app.land_value.settings = LandValueSettings{};
    app.elevation.settings = ElevationSettings{};
    app.rainfall.settings = RainfallSettings{};
    app.hydrology.settings = defaults.hydrology;
    app.temperature.settings = TemperatureSettings{};
    app.regions.settings = RegionsSettings{};
    app.biome_settings = default_biome_settings();
    app.resources.settings = load_default_resource_settings();
    app.resources.resource_visibility.assign(app.resources.settings.resources.size(), true);

    auto parsed = parse_world_settings(builtin_default_settings_text(), kDefaultSettingsPath);
    if (parsed) {
        apply_world_settings(app, std::move(*parsed));
    } else {
        app.settings_error = fmt::format("Could not load default settings: {}", parsed.error().outermost());
    }
    // Comes after the document is applied, which would otherwise overwrite the requested seed.
    if (seed) app.seed = *seed;
    return app;
}

// Takes `settings` by value so the sections can be moved out of it.
void apply_world_settings(WorldToolApp& app, WorldSettings settings) {
    app.seed = settings.seed;
    app.zoom = settings.zoom;
    app.world_width = settings.world_width;
    app.world_height = settings.world_height;
    app.chunk_size = settings.chunk_size;
    app.max_generation_dimension = settings.max_generation_dimension;
    app.water_level_threshold = settings.water_level_threshold;
    app.square_world = app.world_width == app.world_height;

    app.tectonic_plates.settings = std::move(settings.tectonic_plates);
    app.land_value.settings = std::move(settings.land_value);
    app.elevation.settings = std::move(settings.elevation);
    app.rainfall.settings = std::move(settings.rainfall);
    app.hydrology.settings = std::move(settings.hydrology);
    app.temperature.settings = std::move(settings.temperature);
    app.regions.settings = std::move(settings.regions);
    app.biome_settings = std::move(settings.biome);
    // The count must be read before the next line moves the resources away. Earlier visibility
    // choices are lost, since every flag restarts as shown.
    app.resources.resource_visibility.assign(settings.resources.resources.size(), true);
    app.resources.settings = std::move(settings.resources);

    // Built only to learn whether the rules compile; the table itself is dropped. Seed, size and
    // zoom must already be stored, as the span derives from them. Success leaves an earlier
    // settings_error in place.
    auto table = build_biome_table(app.biome_settings, app.seed, app_world_span(app));
    if (!table) app.settings_error = fmt::format("Invalid biome settings: {}", table.error().outermost());

    // classification_plot draws this image only when the handle is empty, so new rules need it
    // dropped.
    app.biome_cache.rule_regions_texture.reset();
    invalidate_from(app, WorldStage::tectonic_plates);
}

WorldSettings collect_world_settings(const WorldToolApp& app) {
    WorldSettings s;
    s.seed = app.seed;
    s.world_width = app.world_width;
    s.world_height = app.world_height;
    s.chunk_size = app.chunk_size;
    s.zoom = app.zoom;
    s.max_generation_dimension = app.max_generation_dimension;
    s.water_level_threshold = app.water_level_threshold;
    s.tectonic_plates = app.tectonic_plates.settings;
    s.land_value = app.land_value.settings;
    s.elevation = app.elevation.settings;
    s.rainfall = app.rainfall.settings;
    s.hydrology = app.hydrology.settings;
    s.temperature = app.temperature.settings;
    s.regions = app.regions.settings;
    s.biome = app.biome_settings;
    s.resources = app.resources.settings;
    return s;
}

std::shared_ptr<const BiomeTable> biome_table_or_default(const WorldToolApp& app) {
    const double span = app_world_span(app);
    auto table = build_biome_table(app.biome_settings, app.seed, span);
    // The fallback does not touch app.biome_settings, so the table's defs can differ from the
    // state's.
    if (!table) table = build_biome_table(default_biome_settings(), app.seed, span);
    if (!table) return nullptr;
    return std::make_shared<const BiomeTable>(std::move(*table));
}

}  // namespace corvale::viewer
