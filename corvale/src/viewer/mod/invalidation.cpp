/*
 * Drops stage results together with everything drawn or counted from them, and advances the
 * visible tab's stage once per frame. Invalidation marks stages pending without starting any work;
 * app_logic later starts what the current tab needs. Both rely on the numeric order of WorldStage,
 * in which a later value depends on earlier ones.
 */
#include "corvale/src/viewer/mod/invalidation.hpp"

#include "corvale/src/viewer/mod/stage_runners.hpp"

namespace corvale::viewer {

namespace {

// Slot and previews go together so that no picture outlives the result it shows. The biome table
// and resources fall to the default, as invalidate_from handles them itself.
void clear_stage(WorldToolApp& app, WorldStage stage) {
    switch (stage) {
        case WorldStage::tectonic_plates:
            app.tectonic_plates.slot.clear();
            app.tectonic_plates.textures = {};
            break;
        case WorldStage::land_value:
            app.land_value.slot.clear();
            app.land_value.texture.reset();
            app.land_value.land_mask_preview.reset();
            break;
        case WorldStage::elevation:
            app.elevation.slot.clear();
            app.elevation.texture.reset();
            break;
        case WorldStage::rainfall:
            app.rainfall.slot.clear();
            app.rainfall.texture.reset();
            break;
        case WorldStage::hydrology:
            app.hydrology.slot.clear();
            app.hydrology.texture.reset();
            app.hydrology.river_network_preview.reset();
            break;
        case WorldStage::temperature:
            app.temperature.slot.clear();
            app.temperature.texture.reset();
            break;
        case WorldStage::regions:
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

// rule_regions_texture is left in place.
void reset_biome_cache(BiomeViewRecord& biome_cache) {
    biome_cache.texture.reset();
    biome_cache.biome_cell_counts.reset();
    biome_cache.climate_samples.reset();
    biome_cache.elevation_histograms.reset();
}

void invalidate_from(WorldToolApp& app, WorldStage stage) {
    // The upper bound stops the loop at regions. Starting at rainfall, it clears rainfall,
    // hydrology, temperature and regions.
    for (WorldStage s : kWorldStages) {
        if (s >= stage && s <= WorldStage::regions) clear_stage(app, s);
    }
    // These compare with <=, so an early stage clears both, while resources clears just the
    // second.
    if (stage <= WorldStage::biome_table) reset_biome_cache(app.biome_cache);
    if (stage <= WorldStage::resources) reset_resources_stage(app.resources);
    // From here on nothing depends on the stage, so even a value past the last stage bumps both
    // generations.
    app.upscale_cache_key.reset();
    ++app.settings_generation;
    ++app.mesh_input_generation;
    app.stage_error.reset();
}

bool app_logic(WorldToolApp& app) {
    if (!app.live_update) return false;
    // Advancing comes before the pending check, so a stage that finishes in this call no longer
    // counts. The check covers worker stages beyond the current tab too.
    ensure_tab_stage(app, app.current_tab);
    return any_stage_pending(app);
}

}  // namespace corvale::viewer
