/*
 * Carries out what follows from a view option once its flag is written. Most handlers empty the
 * texture slot the option is drawn into, and the next draw of that tab finds the slot empty and
 * fills it again. The handlers for the biome plots and mesh read the flags instead and clear the
 * rivals of the one that is on, so they must run after the flag is set. The resource functions
 * keep a list of flags that runs parallel to the resource definitions by index.
 */
#include "corvale/src/viewer/preview/layer_options_logic.hpp"

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/preview/view_state.hpp"

namespace corvale::viewer {

void plate_distortion_committed(WorldToolApp& app) { app.tectonic_plates.textures = {}; }

void elevation_overlays_committed(WorldToolApp& app) { app.elevation.texture.reset(); }

void hydrology_rivers_committed(WorldToolApp& app) { app.hydrology.texture.reset(); }

void regions_overlays_committed(WorldToolApp& app) { app.regions.texture.reset(); }

void biome_rivers_committed(WorldToolApp& app) {
    reset_biome_cache(app.biome_cache);
    replace_mesh3d_view(app);
}

void classification_plot_committed(WorldToolApp& app) {
    // Turning the plot off leaves the other two flags alone, so none of the three may be set
    // afterwards.
    if (!app.biome_cache.show_classification_plot) return;
    app.biome_cache.show_mesh = false;
    app.biome_cache.show_elevation_profile = false;
}

void elevation_profile_committed(WorldToolApp& app) {
    if (!app.biome_cache.show_elevation_profile) return;
    app.biome_cache.show_mesh = false;
    app.biome_cache.show_classification_plot = false;
}

void enforce_biome_mesh_exclusive(WorldToolApp& app) {
    if (!app.biome_cache.show_mesh) return;
    app.biome_cache.show_classification_plot = false;
    app.biome_cache.show_elevation_profile = false;
}

void grow_resource_visibility(ResourcesRecord& resources) {
    // With flags {false} and three definitions this appends two and gives {false, true, true};
    // flags already there keep their values.
    while (resources.resource_visibility.size() < resources.settings.resources.size())
        resources.resource_visibility.push_back(true);
}

bool set_all_resource_visibility(ResourcesRecord& resources, bool visible) {
    bool changed = false;
    for (std::size_t i = 0; i < resources.resource_visibility.size(); ++i) {
        if (resources.resource_visibility[i] != visible) {
            resources.resource_visibility[i] = visible;
            changed = true;
        }
    }
    return changed;
}

void resource_visibility_committed(WorldToolApp& app) { app.resources.texture.reset(); }

}  // namespace corvale::viewer
