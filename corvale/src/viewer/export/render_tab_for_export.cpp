/*
 * Chooses a renderer for the app's current tab, feeds it the stage outputs held in the app and
 * brings the picture to the world size. The order is fixed: step the stage, check the size, gather
 * the relief inputs, render, enlarge what is still on the generation grid, then draw river lines
 * on top. The first missing output or renderer error ends the call as a plain string. One lent
 * pixel buffer is moved along exactly one of these paths, and whether the generation grid differs
 * from the world decides which.
 */
#include "corvale/src/viewer/export/render_tab_for_export.hpp"

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/reconstruction/upscale.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/render/cell_layers.hpp"
#include "corvale/src/viewer/render/isometric_mesh.hpp"
#include "corvale/src/viewer/render/layer_colors.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/world_relief.hpp"
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"

namespace corvale::viewer {

namespace {

// These texts reach the user through the returned error, and the dump test compares the elevation
// one word for word.
constexpr const char* kNoPlates = "No tectonic plates output is available to export yet.";
constexpr const char* kNoLandValue = "No land value output is available to export yet.";
constexpr const char* kNoElevation = "No elevation output is available to export yet.";
// Used by the Rainfall tab for its own empty slot; Biome and Resources report that same slot with
// kNoRainfall.
constexpr const char* kNoMoisture = "No moisture output is available to export yet.";
constexpr const char* kNoRainfall = "No rainfall output is available to export yet.";
constexpr const char* kNoHydrology = "No hydrology output is available to export yet.";
constexpr const char* kNoTemperature = "No temperature output is available to export yet.";
constexpr const char* kNoRegions = "No regions output is available to export yet.";
constexpr const char* kNoResources = "No resources output is available to export yet.";
constexpr const char* kNoBiomeTable = "No biome table can be built for this world scale.";

ExportResult missing(const char* text) { return std::unexpected(std::string(text)); }

// Keeps only the outermost message of the renderer's error. The explicit move matters because the
// two result types differ: returning *image as it is would copy all the pixels.
ExportResult from_render(platform::Result<RgbaImage> image) {
    if (!image) return std::unexpected(image.error().outermost());
    return std::move(*image);
}

// Whether the tab needs the land value and elevation rebuilt at world size.
bool needs_world_rasters(const WorldToolApp& app, Tab tab) {
    // These conditions have to mirror the branches in render_tab_for_export. Meshes, elevation
    // overlays, the travel cost heatmap and the Delaunay view are drawn by other renderers that do
    // not use the relief source; a tab not named here is rendered on the generation grid and
    // enlarged.
    switch (tab) {
        case Tab::Elevation:
            return !app.elevation.show_mesh && !app.elevation.show_plate_vectors &&
                   !app.elevation.show_voronoi_boundaries;
        case Tab::Hydrology: return !app.hydrology.show_mesh;
        case Tab::Regions: return !app.regions.show_travel_cost && !app.regions.show_delaunay;
        case Tab::Upscale: return true;
        default: return false;
    }
}

// The seed comes from tectonic_plates.output_seed, not from app.seed. The plates picture and the
// elevation overlays share this one warp, so both bend plate shapes alike for the same state.
BoundaryWarp plates_warp(const WorldToolApp& app) {
    return plate_view_warp(app.tectonic_plates.output_seed, app.tectonic_plates.settings,
                           app.tectonic_plates.output_span);
}

// With final_size set, render_tab_for_export returns the picture at once, skipping both the
// enlargement and the river lines.
struct Rendered {
    RgbaImage image;
    bool final_size = false;  // a mesh picture: kept as it is
};

using RenderStep = std::expected<Rendered, std::string>;

RenderStep flat(ExportResult image) {
    if (!image) return std::unexpected(std::move(image.error()));
    return Rendered{std::move(*image), false};
}

}  // namespace

platform::Raster<float> upscale_if_any_positive(std::span<const float> values, std::uint32_t gw, std::uint32_t gh,
                                                std::uint32_t W, std::uint32_t H) {
    // Testing first avoids allocating W x H floats for, say, a world without lakes. The caller
    // must take an empty raster to mean "nothing above 0" and not index it.
    if (!any_positive_parallel(values)) return {};
    return reconstruct_parallel(values, gw, gh, W, H);
}

std::pair<std::uint64_t, std::uint64_t> river_cell_centre(std::uint64_t i, std::uint32_t gw, std::uint32_t gh,
                                                          std::uint32_t W, std::uint32_t H) {
    using u128 = unsigned __int128;
    // Cells are numbered row by row, so gw must not be 0. With gw = 64 and gh = 48 on a 128x96
    // image, cell 131 is x = 3, y = 2 and its centre is (7 * 128 / 128, 5 * 96 / 96) = (7, 5).
    const std::uint64_t x = i % gw;
    const std::uint64_t y = i / gw;
    // 2x + 1 can need 33 bits and W 32, so the product can pass 64 bits; hence the 128-bit
    // arithmetic. As 2x + 1 is less than 2gw, the result stays below W.
    const auto p = static_cast<std::uint64_t>((u128{2} * x + 1) * W / (u128{2} * gw));
    const auto q = static_cast<std::uint64_t>((u128{2} * y + 1) * H / (u128{2} * (gh ? gh : 1)));
    return {p, q};
}

void paint_river_lines(RgbaImage& image, const HydrologyOutput& hydrology, std::uint32_t gw, std::uint32_t gh) {
    // An empty grid has no cells to place, and river_cell_centre would divide by a gw of 0.
    if (gw == 0 || gh == 0) return;
    const std::uint32_t W = image.width;
    const std::uint32_t H = image.height;
    const auto& rivers = hydrology.river_mask;
    const auto& lakes = hydrology.lake_depth;
    const auto& downstream = hydrology.receiver;
    // A lake list shorter than the river mask counts as dry for the cells it does not cover.
    const auto in_lake = [&](std::size_t i) { return i < lakes.size() && lakes[i] > 0.0f; };
    // Coordinates are signed so that the bounds test works on both sides. A mask longer than gw *
    // gh gives centres below the image, and these are dropped here instead of written past the
    // pixels.
    const auto paint = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= std::int64_t{W} || y >= std::int64_t{H}) return;
        store_pixel(image, static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x), kRiverColor);
    };
    for (std::size_t i = 0; i < rivers.size(); ++i) {
        // Only a mask value of exactly 1 is a river; lake cells are left out so that lines do not
        // cross the water surface.
        if (rivers[i] != 1 || in_lake(i)) continue;
        const auto [p, q] = river_cell_centre(i, gw, gh, W, H);
        const std::optional<std::uint32_t> j =
            i < downstream.size() ? std::optional<std::uint32_t>(downstream[i]) : std::nullopt;
        // The range test must come before rivers[*j] is read. A river cell that ends at a lake, at
        // a non-river cell or without a receiver still gets its own pixel, so a river of one cell
        // remains visible.
        if (!j || *j == kNoReceiver || *j >= rivers.size() || rivers[*j] != 1 || in_lake(*j)) {
            paint(static_cast<std::int64_t>(p), static_cast<std::int64_t>(q));
            continue;
        }
        const auto [p2, q2] = river_cell_centre(*j, gw, gh, W, H);
        std::int64_t x = static_cast<std::int64_t>(p);
        std::int64_t y = static_cast<std::int64_t>(q);
        const std::int64_t x2 = static_cast<std::int64_t>(p2);
        const std::int64_t y2 = static_cast<std::int64_t>(q2);
        const std::int64_t dx = std::llabs(x2 - x);
        const std::int64_t dy = std::llabs(y2 - y);
        // When the two columns are equal the sign is -1, but x is then never stepped, so the value
        // has no effect; the same holds for sy.
        const std::int64_t sx = x < x2 ? 1 : -1;
        const std::int64_t sy = y < y2 ? 1 : -1;
        // Bresenham's line, with e as the running error. From (1, 1) to (5, 3), dx = 4, dy = 2 and
        // e starts at 2; the painted pixels are (1, 1), (2, 2), (3, 2), (4, 3) and (5, 3).
        std::int64_t e = dx - dy;
        while (true) {
            paint(x, y);
            // Tested after painting, so the end pixel is included and a line whose two ends
            // coincide paints one pixel.
            if (x == x2 && y == y2) break;
            // Taken once for both tests. The first branch changes e, and using the new value in
            // the second would bend the line; when both branches fire, the step is diagonal.
            const std::int64_t e2 = 2 * e;
            if (e2 >= -dy) {
                e -= dy;
                x += sx;
            }
            if (e2 <= dx) {
                e += dx;
                y += sy;
            }
        }
    }
}

ExportResult render_tab_for_export(WorldToolApp& app, RgbaImage recycled) {
    const Tab tab = app.current_tab;
    // Has to come before the slots are read, so that an output collected by this step is rendered
    // by this same call.
    ensure_tab_stage(app, tab);

    const std::uint32_t W = app.world_width;
    const std::uint32_t H = app.world_height;
    // Rejected before the generation grid is worked out, so the code below can rely on both sides
    // being at least 1.
    if (W == 0 || H == 0) {
        return std::unexpected(fmt::format("Cannot export a world of {}x{} cells: both sides must be at least 1.", W, H));
    }
    const GenerationGrid grid = app_generation_grid(app);
    const std::uint32_t gw = grid.generation_width;
    const std::uint32_t gh = grid.generation_height;
    // One differing side is enough. When the grid equals the world, the relief is not rebuilt and
    // the river line pass is skipped.
    const bool enlarged = gw != W || gh != H;
    const float water = app.water_level_threshold;

    // References to the slots, not copies. Each may be empty, so each branch below tests what it
    // dereferences.
    const auto& plates = app.tectonic_plates.slot.output;
    const auto& land = app.land_value.slot.output;
    const auto& elevation = app.elevation.slot.output;
    const auto& rainfall = app.rainfall.slot.output;
    const auto& hydrology = app.hydrology.slot.output;
    const auto& temperature = app.temperature.slot.output;
    const auto& regions = app.regions.slot.output;
    const auto& resources = app.resources.slot.output;

    // World rasters: checked here, rebuilt inside the world relief renderers
    // row by row, so no world-size float raster is ever held.
    const bool world_rasters = enlarged && needs_world_rasters(app, tab);
    WorldReliefSource source;
    if (world_rasters) {
        // On this path land value is reported first when several outputs are missing, whereas the
        // elevation branch below names elevation first.
        if (!land) return missing(kNoLandValue);
        if (tab == Tab::Elevation) {
            if (!elevation) return missing(kNoElevation);
            source.elevation = elevation->elevation;
        } else {
            // Hydrology, Regions and Upscale take their heights from the hydrology output, not
            // from the elevation stage, together with the matching lake depths.
            if (!hydrology) return missing(kNoHydrology);
            source.elevation = hydrology->elevation;
            source.lake_depth = hydrology->lake_depth;
        }
        source.land_values = land->cell_values;
        source.generation_width = gw;
        source.generation_height = gh;
        source.world_width = W;
        source.world_height = H;
        // The world scale is the zoom times 16000, so a zoom of 0.008 gives 128. Noise settings
        // and strength come from the land value stage's settings.
        source.params = ReconstructionParams{
            .noise = app.land_value.settings.noise,
            .seed = app.seed,
            .world_scale = app.zoom * 16000.0,
            .noise_strength = app.land_value.settings.noise_strength,
            .water_level_threshold = water,
        };
    }

    // A generation-size image is enlarged afterwards into the lent buffer;
    // one already at world size uses it directly.
    RgbaImage lend_generation = enlarged ? RgbaImage{} : std::move(recycled);

    // Called on the spot so that every case can return a picture or an error. Just one case runs,
    // so a buffer is moved from once: when enlarged, lend_generation is empty and `recycled` stays
    // whole until a world relief renderer or enlarge_nearest takes it; otherwise lend_generation
    // already holds it.
    RenderStep rendered = [&]() -> RenderStep {
        switch (tab) {
            case Tab::TectonicPlates: {
                if (!plates) return std::unexpected(kNoPlates);
                return flat(from_render(render_tectonic_plates(*plates, app.show_plate_delaunay,
                                                               app.show_plate_boundaries, plates_warp(app), false,
                                                               std::move(lend_generation))));
            }
            case Tab::LandValue: {
                if (!land) return std::unexpected(kNoLandValue);
                return flat(from_render(render_land_value(*land, water, std::move(lend_generation))));
            }
            case Tab::Elevation: {
                if (!elevation) return std::unexpected(kNoElevation);
                if (!land) return std::unexpected(kNoLandValue);
                if (app.elevation.show_mesh) {
                    auto mesh = render_elevation_mesh(*elevation, land->cell_values, app.elevation.mesh_height, water);
                    if (!mesh) return std::unexpected(mesh.error().outermost());
                    return Rendered{std::move(*mesh), true};
                }
                // Reached only with the mesh and both overlays off, as needs_world_rasters
                // demands. Any overlay falls through to the generation-grid renderer.
                if (world_rasters) return flat(from_render(render_world_elevation(source, std::move(recycled))));
                return flat(from_render(render_elevation_overlays(
                    *elevation, land->cell_values, app.elevation.show_plate_vectors,
                    app.elevation.show_voronoi_boundaries, water, plates_warp(app), std::move(lend_generation))));
            }
            case Tab::Rainfall: {
                if (!rainfall) return std::unexpected(kNoMoisture);
                if (!land) return std::unexpected(kNoLandValue);
                return flat(from_render(render_rainfall(*rainfall, land->cell_values, water, std::move(lend_generation))));
            }
            case Tab::Hydrology: {
                if (!hydrology) return std::unexpected(kNoHydrology);
                if (!land) return std::unexpected(kNoLandValue);
                if (app.hydrology.show_mesh) {
                    // River visibility goes into the mesh renderer itself, because a finished mesh
                    // picture never reaches the line painter below.
                    auto mesh = render_hydrology_mesh(*hydrology, land->cell_values, app.hydrology.show_rivers,
                                                      app.hydrology.mesh_height, water);
                    if (!mesh) return std::unexpected(mesh.error().outermost());
                    return Rendered{std::move(*mesh), true};
                }
                if (world_rasters) return flat(from_render(render_world_hydrology(source, std::move(recycled))));
                // With the mesh off, this runs only when the grid already has the world size, so
                // rivers are handled by this renderer and no lines are added later.
                return flat(from_render(render_hydrology_plain(*hydrology, land->cell_values, app.hydrology.show_rivers,
                                                               water, std::move(lend_generation))));
            }
            case Tab::Temperature: {
                if (!temperature) return std::unexpected(kNoTemperature);
                if (!land) return std::unexpected(kNoLandValue);
                if (!hydrology) return std::unexpected(kNoHydrology);
                return flat(from_render(render_temperature(*temperature, land->cell_values, hydrology->lake_depth,
                                                           water, std::move(lend_generation))));
            }
            case Tab::Regions: {
                if (!regions) return std::unexpected(kNoRegions);
                const RegionsRecord& view = app.regions;
                // Handled before the hydrology and land checks because the heatmap needs neither
                // and can be exported without them.
                if (view.show_travel_cost) {
                    return flat(from_render(render_travel_cost_heatmap(*regions, view.show_delaunay, view.show_voronoi,
                                                                       std::move(lend_generation))));
                }
                if (!hydrology) return std::unexpected(kNoHydrology);
                if (!land) return std::unexpected(kNoLandValue);
                if (world_rasters) {
                    // show_delaunay is false here, since needs_world_rasters sends that view to
                    // the renderer below, even for an enlarged world.
                    return flat(from_render(render_world_regions_relief(source, regions->diagram, view.show_delaunay,
                                                                        view.show_voronoi, std::move(recycled))));
                }
                // River lines are drawn at world resolution later when enlarged.
                const std::span<const std::uint8_t> rivers =
                    enlarged ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(hydrology->river_mask);
                return flat(from_render(render_regions_relief(
                    hydrology->elevation, land->cell_values, hydrology->lake_depth, water, rivers, regions->width,
                    regions->height, regions->diagram, view.show_delaunay, view.show_voronoi, OverlayScale{},
                    std::move(lend_generation))));
            }
            case Tab::Biome: {
                if (!hydrology) return std::unexpected(kNoHydrology);
                if (!temperature) return std::unexpected(kNoTemperature);
                if (!rainfall) return std::unexpected(kNoRainfall);
                if (!elevation) return std::unexpected(kNoElevation);
                if (!land) return std::unexpected(kNoLandValue);
                const auto table = biome_table_or_default(app);
                if (!table) return std::unexpected(kNoBiomeTable);
                const CellLayers layers =
                    biome_cell_layers(*hydrology, *temperature, *rainfall, *elevation, land->cell_values, water);
                // Biome rivers are left to this renderer on the generation grid and grow with the
                // picture, because the line painter covers only Hydrology and Regions.
                return flat(from_render(
                    render_biome(layers, app.biome_cache.show_rivers, *table, std::move(lend_generation))));
            }
            case Tab::Resources: {
                if (!land) return std::unexpected(kNoLandValue);
                if (!hydrology) return std::unexpected(kNoHydrology);
                if (!temperature) return std::unexpected(kNoTemperature);
                if (!rainfall) return std::unexpected(kNoRainfall);
                if (!elevation) return std::unexpected(kNoElevation);
                if (!regions) return std::unexpected(kNoRegions);
                if (!resources) return std::unexpected(kNoResources);
                // The same layers as for Biome with the regions output added, which is why this
                // tab checks for regions as well.
                const CellLayers layers = biome_cell_layers(*hydrology, *temperature, *rainfall, *elevation,
                                                            land->cell_values, water, &*regions);
                return flat(from_render(render_resources(layers, *resources, app.resources.resource_visibility,
                                                         std::move(lend_generation))));
            }
            case Tab::Upscale: {
                // The same relief as the Hydrology tab, but without river lines, since the final
                // pass does not name this tab. The source was checked above, so no output is
                // tested again here.
                if (world_rasters) return flat(from_render(render_world_hydrology(source, std::move(recycled))));
                if (!hydrology) return std::unexpected(kNoHydrology);
                if (!land) return std::unexpected(kNoLandValue);
                return flat(from_render(render_hydrology(hydrology->width, hydrology->height, hydrology->elevation,
                                                         land->cell_values, water, hydrology->lake_depth, {}, false,
                                                         std::move(lend_generation))));
            }
        }
        // Reached only by a tab value that matches no case.
        return std::unexpected(std::string("unknown tab"));
    }();
    if (!rendered) return std::unexpected(std::move(rendered.error()));

    RgbaImage image = std::move(rendered->image);
    if (rendered->final_size) return image;
    // Compares the real size and not `enlarged`, because the relief renderers have already
    // produced a world-size picture. A 64x48 picture for a 128x96 world becomes 2x2 blocks of
    // equal pixels.
    if (image.width != W || image.height != H) {
        auto big = enlarge_nearest(image, W, H, std::move(recycled));
        if (!big) return std::unexpected(big.error().outermost());
        image = std::move(*big);
    }

    // Lines go on after the enlargement because they are placed in world pixels and one pixel
    // wide; drawn earlier they would swell into blocks. Hydrology obeys its river switch, while
    // Regions draws them on every enlarged view except the travel cost heatmap.
    const bool river_lines = enlarged && ((tab == Tab::Hydrology && app.hydrology.show_rivers && !app.hydrology.show_mesh) ||
                                          (tab == Tab::Regions && !app.regions.show_travel_cost));
    if (river_lines && hydrology) paint_river_lines(image, *hydrology, gw, gh);
    return image;
}

}  // namespace corvale::viewer
