/*
 * Carries each committed edit into the app's cached state. All three paths empty the upscale key;
 * only the biome path also advances the mesh counter, after resetting the biome cache and
 * resources.
 */
#include "corvale/src/viewer/mod/view_caches.hpp"

#include "corvale/src/viewer/mod/invalidation.hpp"

namespace corvale::viewer {

void chunk_size_committed(WorldToolApp& app) { app.upscale_cache_key.reset(); }

void biome_settings_committed(WorldToolApp& app, bool rules_or_colours) {
    reset_biome_cache(app.biome_cache);
    reset_resources_stage(app.resources);
    if (rules_or_colours) app.biome_cache.rule_regions_texture.reset();
    app.upscale_cache_key.reset();
    ++app.mesh_input_generation;
}

void resources_stage_reset(WorldToolApp& app) {
    reset_resources_stage(app.resources);
    app.upscale_cache_key.reset();
}

}  // namespace corvale::viewer
