/*
 * Turns a pointer position into the read-out of one cell. Both functions follow the same path:
 * check that the outputs exist, map the pointer to a cell of the hydrology grid, classify that
 * cell from the layers, and format the result. Any step that fails ends with no read-out.
 */
#include "corvale/src/viewer/preview/hover_readout.hpp"

#include "corvale/src/viewer/render/cell_layers.hpp"

namespace corvale::viewer {

namespace {

// Must hold before layers_of is called, which dereferences all five outputs without checking.
bool biome_outputs_present(const WorldToolApp& app) {
    return app.land_value.slot.output && app.hydrology.slot.output && app.temperature.slot.output &&
           app.rainfall.slot.output && app.elevation.slot.output;
}

WorldExtent world_extent(const WorldToolApp& app) {
    return WorldExtent{app.world_width, app.world_height, app.chunk_size};
}

// regions may be null; the biome read-out passes none, the resource read-out passes the regions
// output.
CellLayers layers_of(const WorldToolApp& app, const RegionsOutput* regions) {
    return biome_cell_layers(*app.hydrology.slot.output, *app.temperature.slot.output, *app.rainfall.slot.output,
                             *app.elevation.slot.output, app.land_value.slot.output->cell_values,
                             app.water_level_threshold, regions);
}

// Row-major index. The cast comes before the multiplication, so the product is formed in size_t.
std::size_t cell_index(HoverCell cell, std::uint32_t width) {
    return static_cast<std::size_t>(cell.y) * width + static_cast<std::size_t>(cell.x);
}

}  // namespace

std::optional<HoverReadout> biome_hover_readout(const WorldToolApp& app, float px, float py,
                                                const ScreenRect& image, float scale) {
    if (!image.contains(px, py) || !biome_outputs_present(app)) return std::nullopt;
    const HydrologyOutput& h = *app.hydrology.slot.output;
    const auto cell = hover_cell(px, py, image, scale, h.width, h.height);
    if (!cell) return std::nullopt;
    const auto table = biome_table_or_default(app);
    if (!table) return std::nullopt;
    // Classifies just this one cell, so hovering needs no pass over the whole grid.
    const auto sample = classify_biome(cell_index(*cell, h.width), layers_of(app, nullptr), *table);
    if (!sample) return std::nullopt;
    return biome_readout(*sample, *table, *cell, h.width, h.height, world_extent(app));
}

std::optional<HoverReadout> resource_hover_readout(const WorldToolApp& app, float px, float py,
                                                   const ScreenRect& image, float scale) {
    if (!image.contains(px, py) || !biome_outputs_present(app) || !app.regions.slot.output ||
        !app.resources.slot.output)
        return std::nullopt;
    const ResourcesOutput& resources = *app.resources.slot.output;
    // The registry and its table are both optional here, and the classification below dereferences
    // them.
    if (!resources.registry || !resources.registry->biome_table) return std::nullopt;
    const HydrologyOutput& h = *app.hydrology.slot.output;
    const auto cell = hover_cell(px, py, image, scale, h.width, h.height);
    if (!cell) return std::nullopt;
    // Uses the table held by the resources' registry, not the one from biome_table_or_default, so
    // the biome index refers to the same table as the resources output.
    const auto sample = classify_biome(cell_index(*cell, h.width), layers_of(app, &*app.regions.slot.output),
                                       *resources.registry->biome_table);
    if (!sample) return std::nullopt;
    return resource_readout(*sample, resources, *cell, h.width, h.height, world_extent(app));
}

}  // namespace corvale::viewer
