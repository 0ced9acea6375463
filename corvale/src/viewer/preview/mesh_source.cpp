/*
 * Turns stage outputs into the terrain mesh of a tab, and rebuilds it only when something it
 * depends on has changed. On each draw a key is made from the mesh height, the colour options and
 * the input counter and compared with the key stored in the view; equal keys end the work there.
 * Otherwise a raster of heights and colours is made, turned into a mesh and stored together with
 * its key. Missing inputs or a failed raster leave the view as it was.
 */
#include "corvale/src/viewer/preview/mesh_source.hpp"

#include "corvale/src/viewer/preview/layer_images.hpp"

namespace corvale::viewer {

bool mesh_inputs_present(const WorldToolApp& app, Tab tab) {
    const bool land = app.land_value.slot.output.has_value();
    const bool elevation = app.elevation.slot.output.has_value();
    const bool hydrology = app.hydrology.slot.output.has_value();
    switch (tab) {
        case Tab::Elevation: return land && elevation;
        case Tab::Rainfall: return land && elevation && app.rainfall.slot.output.has_value();
        case Tab::Hydrology: return land && hydrology;
        case Tab::Temperature: return land && hydrology && app.temperature.slot.output.has_value();
        case Tab::Regions: return land && hydrology && app.regions.slot.output.has_value();
        // The biome tab takes its answer from layer_inputs_present. That answer must cover the
        // land value and hydrology outputs, which tab_mesh_raster reads without a check of its
        // own.
        case Tab::Biome: return layer_inputs_present(app, Tab::Biome);
        default: return false;
    }
}

double tab_mesh_height(const WorldToolApp& app, Tab tab) {
    switch (tab) {
        case Tab::Elevation: return app.elevation.mesh_height;
        case Tab::Rainfall: return app.rainfall.mesh_height;
        case Tab::Hydrology: return app.hydrology.mesh_height;
        case Tab::Temperature: return app.temperature.mesh_height;
        case Tab::Regions: return app.regions.mesh_height;
        case Tab::Biome: return app.biome_cache.mesh_height;
        default: return kDefaultMeshHeight;
    }
}

std::uint64_t tab_mesh_options(const WorldToolApp& app, Tab tab) {
    switch (tab) {
        case Tab::Hydrology: return app.hydrology.show_rivers ? 1u : 0u;
        case Tab::Regions:
            // Each option has its own bit, so no two combinations share a number: Delaunay and
            // travel cost without Voronoi give 1 + 4 = 5.
            return (app.regions.show_delaunay ? 1u : 0u) + (app.regions.show_voronoi ? 2u : 0u) +
                   (app.regions.show_travel_cost ? 4u : 0u);
        case Tab::Biome: return app.biome_cache.show_rivers ? 1u : 0u;
        default: return 0;
    }
}

std::optional<MeshKey> tab_mesh_key(const WorldToolApp& app, Tab tab) {
    if (!mesh_inputs_present(app, tab)) return std::nullopt;
    // The input counter is part of the key because a stage can run again, or a biome colour
    // change, with the same height and options.
    return MeshKey{tab_mesh_height(app, tab), tab_mesh_options(app, tab), app.mesh_input_generation};
}

platform::Result<MeshRaster> tab_mesh_raster(const WorldToolApp& app, Tab tab) {
    // Guards the outputs dereferenced below. Tabs without a mesh end here too, with the same
    // message.
    if (!mesh_inputs_present(app, tab)) return platform::fail("the mesh's inputs are not generated yet");
    const std::span<const float> land = app.land_value.slot.output->cell_values;
    const float water = app.water_level_threshold;
    if (tab == Tab::Elevation) return elevation_mesh_raster(*app.elevation.slot.output, land, water);
    if (tab == Tab::Hydrology)
        return hydrology_mesh_raster(*app.hydrology.slot.output, land, app.hydrology.show_rivers, water);
    // The remaining tabs lay their flat picture over the terrain as its colours, so overlays drawn
    // in the picture appear on the mesh as well.
    auto image = render_layer_image(app, tab);
    if (!image) return platform::fail(image.error().outermost());
    if (tab == Tab::Rainfall) {
        const ElevationField& e = *app.elevation.slot.output;
        // Rainfall stands on the elevation output and passes no lake depths; the tabs after it use
        // the hydrology output's elevation and its lakes.
        return image_mesh_raster(e.width, e.height, e.elevation, land, water, std::nullopt, std::move(*image));
    }
    const HydrologyOutput& h = *app.hydrology.slot.output;
    return image_mesh_raster(h.width, h.height, h.elevation, land, water, std::span<const float>(h.lake_depth),
                             std::move(*image));
}

bool rebuild_tab_mesh(const WorldToolApp& app, Mesh3dView& view, Tab tab) {
    const auto key = tab_mesh_key(app, tab);
    if (!key) return false;
    if (view.mesh_key && same_mesh_key(*view.mesh_key, *key)) return false;
    auto raster = tab_mesh_raster(app, tab);
    // The old key stays in the view, so the next draw tries again.
    if (!raster) return false;
    auto mesh = std::make_shared<const TerrainMesh>(build_terrain_mesh(*raster, key->mesh_height));
    // Mesh and key are set together; a new mesh under the old key would be rebuilt on each draw.
    set_mesh3d_mesh(view, *key, std::move(mesh));
    return true;
}

Mesh3dView& ensure_mesh3d_view(WorldToolApp& app) {
    if (!app.mesh3d) app.mesh3d = new_mesh3d_view();
    return *app.mesh3d;
}

}  // namespace corvale::viewer
