/*
 * Maps each tab to its cached texture, its required stage outputs and the renderer call that draws
 * it. fill_layer_texture ties these together: it finds the slot, stops if the slot is full, the
 * mesh is shown or an output is missing, then renders, uploads and stores the handle.
 * render_layer_image can also be called alone and does not touch the slots. The switches depend on
 * each other: an output that a render case dereferences must be required for that tab in
 * layer_inputs_present.
 */
#include "corvale/src/viewer/preview/layer_images.hpp"

#include <fmt/format.h>

#include "corvale/src/viewer/render/cell_layers.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"

namespace corvale::viewer {

namespace {

// One switch serves both overloads of layer_texture_slot: App is deduced as const or non-const,
// and Handle takes the same constness, so a const app cannot hand out a writable slot.
template <class App>
auto* slot_of(App& app, Tab tab) {
    using Handle = std::conditional_t<std::is_const_v<App>, const TextureHandle, TextureHandle>;
    Handle* slot = nullptr;
    switch (tab) {
        // Each overlay combination has its own slot, so switching overlays selects another texture
        // and leaves the earlier one cached.
        case Tab::TectonicPlates: slot = &app.tectonic_plates.textures[plate_texture_index(app)]; break;
        case Tab::LandValue: slot = &app.land_value.texture; break;
        case Tab::Elevation: slot = &app.elevation.texture; break;
        case Tab::Rainfall: slot = &app.rainfall.texture; break;
        case Tab::Hydrology: slot = &app.hydrology.texture; break;
        case Tab::Temperature: slot = &app.temperature.texture; break;
        case Tab::Regions: slot = &app.regions.texture; break;
        case Tab::Biome: slot = &app.biome_cache.texture; break;
        case Tab::Resources: slot = &app.resources.texture; break;
        case Tab::Upscale: break;
    }
    return slot;
}

// Used by both the plates and the elevation layer, so the plate overlays of the two are drawn with
// the same warp.
BoundaryWarp shown_plates_warp(const WorldToolApp& app) {
    return plate_view_warp(app.tectonic_plates.output_seed, app.tectonic_plates.settings,
                           app.tectonic_plates.output_span);
}

// Reads the output without a check, so the caller must know it is present; every tab that calls
// this requires land in layer_inputs_present. The span views the output's own storage and must not
// outlive it.
std::span<const float> land_values(const WorldToolApp& app) { return app.land_value.slot.output->cell_values; }

}  // namespace

std::size_t plate_texture_index(const WorldToolApp& app) {
    // Gives 0 to 3, for example 3 with both overlays on, so the textures array needs four entries.
    return (app.show_plate_delaunay ? 1u : 0u) + (app.show_plate_boundaries ? 2u : 0u);
}

TextureHandle* layer_texture_slot(WorldToolApp& app, Tab tab) { return slot_of(app, tab); }
const TextureHandle* layer_texture_slot(const WorldToolApp& app, Tab tab) { return slot_of(app, tab); }

std::string layer_texture_id(const WorldToolApp& app, Tab tab) {
    switch (tab) {
        // The index is part of the id, so the four plate pictures have distinct names.
        case Tab::TectonicPlates: return fmt::format("generated-tectonic-plates-map-{}", plate_texture_index(app));
        case Tab::LandValue: return "generated-land-value-map";
        case Tab::Elevation: return "generated-elevation-map";
        case Tab::Rainfall: return "generated-moisture-map";
        case Tab::Hydrology: return "generated-hydrology-map";
        case Tab::Temperature: return "generated-temperature-map";
        case Tab::Regions: return "generated-regions-map";
        case Tab::Biome: return "generated-biome-map";
        case Tab::Resources: return "generated-resource-map";
        case Tab::Upscale: return "upscale-tile-view";
    }
    return {};
}

bool layer_inputs_present(const WorldToolApp& app, Tab tab) {
    const bool land = app.land_value.slot.output.has_value();
    const bool elevation = app.elevation.slot.output.has_value();
    const bool rainfall = app.rainfall.slot.output.has_value();
    const bool hydrology = app.hydrology.slot.output.has_value();
    const bool temperature = app.temperature.slot.output.has_value();
    const bool regions = app.regions.slot.output.has_value();
    switch (tab) {
        case Tab::TectonicPlates: return app.tectonic_plates.slot.output.has_value();
        case Tab::LandValue: return land;
        case Tab::Elevation: return land && elevation;
        case Tab::Rainfall: return land && rainfall;
        case Tab::Hydrology: return land && hydrology;
        // Hydrology is needed here for its lake depths, which the temperature picture also draws
        // from.
        case Tab::Temperature: return land && hydrology && temperature;
        // The travel-cost heatmap reads only the regions output, but land and hydrology are
        // required in either mode, so the answer does not depend on the view option.
        case Tab::Regions: return land && hydrology && regions;
        case Tab::Biome: return land && hydrology && temperature && rainfall && elevation;
        case Tab::Resources:
            return land && hydrology && temperature && rainfall && elevation && regions &&
                   app.resources.slot.output.has_value();
        // Always false, so neither rendering nor filling goes further for this tab.
        case Tab::Upscale: return false;
    }
    return false;
}

bool layer_mesh_shown(const WorldToolApp& app, Tab tab) {
    switch (tab) {
        case Tab::Elevation: return app.elevation.show_mesh;
        case Tab::Rainfall: return app.rainfall.show_mesh;
        case Tab::Hydrology: return app.hydrology.show_mesh;
        case Tab::Temperature: return app.temperature.show_mesh;
        case Tab::Regions: return app.regions.show_mesh;
        case Tab::Biome: return app.biome_cache.show_mesh;
        default: return false;
    }
}

platform::Result<RgbaImage> render_layer_image(const WorldToolApp& app, Tab tab) {
    // This check is what makes the optional dereferences below valid; a case that reads another
    // output needs it added to layer_inputs_present as well.
    if (!layer_inputs_present(app, tab)) return platform::fail("the layer's inputs are not generated yet");
    const float water = app.water_level_threshold;
    switch (tab) {
        case Tab::TectonicPlates:
            return render_tectonic_plates(*app.tectonic_plates.slot.output, app.show_plate_delaunay,
                                          app.show_plate_boundaries, shown_plates_warp(app),
                                          app.tectonic_plates.show_distortion);
        case Tab::LandValue: return render_land_value(*app.land_value.slot.output, water);
        case Tab::Elevation:
            return render_elevation_overlays(*app.elevation.slot.output, land_values(app),
                                             app.elevation.show_plate_vectors, app.elevation.show_voronoi_boundaries,
                                             water, shown_plates_warp(app));
        case Tab::Rainfall: return render_rainfall(*app.rainfall.slot.output, land_values(app), water);
        case Tab::Hydrology: {
            // The relief comes from the elevation stored in the hydrology output, not from the
            // elevation stage, so this tab does not require that stage.
            const HydrologyOutput& h = *app.hydrology.slot.output;
            return render_hydrology(h.width, h.height, h.elevation, land_values(app), water, h.lake_depth,
                                    h.river_mask, app.hydrology.show_rivers);
        }
        case Tab::Temperature:
            return render_temperature(*app.temperature.slot.output, land_values(app),
                                      app.hydrology.slot.output->lake_depth, water);
        case Tab::Regions: {
            const RegionsOutput& r = *app.regions.slot.output;
            // Returns before hydrology is touched; the relief below combines hydrology, land
            // values and the region diagram.
            if (app.regions.show_travel_cost)
                return render_travel_cost_heatmap(r, app.regions.show_delaunay, app.regions.show_voronoi);
            const HydrologyOutput& h = *app.hydrology.slot.output;
            return render_regions_relief(h.elevation, land_values(app), h.lake_depth, water, h.river_mask, h.width,
                                         h.height, r.diagram, app.regions.show_delaunay, app.regions.show_voronoi);
        }
        case Tab::Biome: {
            // The table can be missing even when every stage output is present, so this is a
            // separate failure from the input check.
            const auto table = biome_table_or_default(app);
            if (!table) return platform::fail("no biome table can be built for this world span");
            const CellLayers layers =
                biome_cell_layers(*app.hydrology.slot.output, *app.temperature.slot.output, *app.rainfall.slot.output,
                                  *app.elevation.slot.output, land_values(app), water);
            return render_biome(layers, app.biome_cache.show_rivers, *table);
        }
        case Tab::Resources: {
            // Same layers as the biome tab plus the regions output, passed as a pointer into the
            // optional.
            const CellLayers layers = biome_cell_layers(
                *app.hydrology.slot.output, *app.temperature.slot.output, *app.rainfall.slot.output,
                *app.elevation.slot.output, land_values(app), water, &*app.regions.slot.output);
            return render_resources(layers, *app.resources.slot.output, app.resources.resource_visibility);
        }
        case Tab::Upscale: break;
    }
    return platform::fail("the upscale tab has no flat layer");
}

bool fill_layer_texture(WorldToolApp& app, Tab tab, const TextureUploader& upload) {
    TextureHandle* slot = layer_texture_slot(app, tab);
    // The null test must come first because the next one dereferences the slot. A filled slot is
    // never redrawn here, so a changed option shows only after something has emptied the slot.
    // False covers all these cases and is not an error by itself.
    if (slot == nullptr || *slot || layer_mesh_shown(app, tab) || !layer_inputs_present(app, tab)) return false;
    auto image = render_layer_image(app, tab);
    if (!image) return false;  // only for a zero-sized or unallocatable image
    *slot = upload(layer_texture_id(app, tab), *image);
    // An upload that returns an empty handle leaves the slot empty, as does a failed render, so a
    // later call tries again.
    return static_cast<bool>(*slot);
}

}  // namespace corvale::viewer
