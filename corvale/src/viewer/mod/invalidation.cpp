#include "corvale/src/viewer/mod/invalidation.hpp"

#include "corvale/src/viewer/mod/stage_runners.hpp"

namespace corvale::viewer {

namespace {

void clear_stage(WorldToolApp& app, std::uint8_t stage) {
    switch (stage) {
        case 0:
            app.tectonic_plates.slot.clear();
            app.tectonic_plates.textures = {};
            break;
        case 1:
            app.land_value.slot.clear();
            app.land_value.texture.reset();
            app.land_value.land_mask_preview.reset();
            break;
        case 2:
            app.elevation.slot.clear();
            app.elevation.texture.reset();
            break;
        case 3:
            app.rainfall.slot.clear();
            app.rainfall.texture.reset();
            break;
        case 4:
            app.hydrology.slot.clear();
            app.hydrology.texture.reset();
            app.hydrology.river_network_preview.reset();
            break;
        case 5:
            app.temperature.slot.clear();
            app.temperature.texture.reset();
            break;
        case 6:
            app.regions.slot.clear();
            app.regions.texture.reset();
            break;
        default: break;
    }
}

}  // namespace

void reset_resources_stage(ResourcesRecord& resources) {
    resources.slot.clear();
    resources.texture.reset();
}

void reset_biome_cache(BiomeViewRecord& biome_cache) {
    biome_cache.texture.reset();
    biome_cache.biome_cell_counts.reset();
    biome_cache.climate_samples.reset();
    biome_cache.elevation_histograms.reset();
}

void invalidate_from(WorldToolApp& app, std::uint8_t stage) {
    if (stage <= 6) {
        for (std::uint8_t s = stage; s <= 6; ++s) clear_stage(app, s);
        reset_biome_cache(app.biome_cache);
        reset_resources_stage(app.resources);
    } else if (stage == 7) {
        reset_biome_cache(app.biome_cache);
        reset_resources_stage(app.resources);
    } else if (stage == 8) {
        reset_resources_stage(app.resources);
    }
    app.upscale_cache_key.reset();
    ++app.settings_generation;
    app.stage_error.reset();
}

bool app_logic(WorldToolApp& app) {
    if (!app.live_update) return false;
    ensure_tab_stage(app, app.current_tab);
    return any_stage_pending(app);
}

}  // namespace corvale::viewer
