#pragma once
// The real generation stages chained on a small world, as the tool's
// runners chain them, for tests that need genuine stage outputs.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <utility>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/input.hpp"
#include "corvale/src/hydrology/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/regions/input.hpp"
#include "corvale/src/resources/resources_stage.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"

namespace corvale::viewer {
inline void PrintTo(const Rgba& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
}  // namespace corvale::viewer

namespace corvale::viewer::render_testing {

struct StageOutputs {
    WorldSettings settings;
    GenerationGrid grid;
    StageContext context;
    TectonicPlates plates;
    LandValueField land;
    ElevationField elevation;
    MoistureField moisture;
    HydrologyOutput hydrology;
    TemperatureField temperature;
    RegionsOutput regions;
    std::shared_ptr<const BiomeTable> biome_table;
    ResourcesOutput resources;

    ReconstructionParams reconstruction() const {
        return ReconstructionParams{
            .noise = settings.land_value.noise,
            .seed = settings.seed,
            .world_scale = world_scale(context),
            .noise_strength = settings.land_value.noise_strength,
            .water_level_threshold = settings.water_level_threshold,
        };
    }
};

// The built-in settings on a world_width x world_height world whose
// generation grid is capped at `limit`; zoom makes the world scale the
// world's longer side, so features are a few cells to tens of cells wide.
inline WorldSettings small_world_settings(std::uint32_t world_width, std::uint32_t world_height,
                                          std::uint32_t limit, std::uint64_t seed) {
    WorldSettings s = load_default_world_settings();
    s.seed = seed;
    s.world_width = world_width;
    s.world_height = world_height;
    s.max_generation_dimension = limit;
    s.zoom = static_cast<double>(std::max(world_width, world_height)) / 16000.0;
    return s;
}

inline std::shared_ptr<const StageOutputs> run_stages(const WorldSettings& settings) {
    auto out = std::make_shared<StageOutputs>();
    out->settings = settings;
    out->grid = generation_grid_size(settings.world_width, settings.world_height, settings.max_generation_dimension);
    const std::uint32_t gw = out->grid.generation_width;
    const std::uint32_t gh = out->grid.generation_height;
    out->context = make_stage_context(settings, out->grid.generation_scale);
    const StageContext& ctx = out->context;

    auto plates = run_tectonic_plates(settings.tectonic_plates, ctx, settings.world_width, settings.world_height, gw, gh);
    EXPECT_TRUE(plates.has_value());
    out->plates = *plates;
    auto land = run_land_value(std::move(*plates), settings.land_value, ctx);
    EXPECT_TRUE(land.has_value());
    out->land = std::move(*land);
    auto elevation = run_elevation(clone_land_value_field(out->land), settings.elevation, ctx);
    EXPECT_TRUE(elevation.has_value());
    out->elevation = std::move(*elevation);
    out->moisture = run_rainfall(
        RainfallInput{settings.rainfall, clone_elevation_field(out->elevation), out->land.cell_values, ctx});
    HydrologyInput h;
    h.elevation = out->elevation.elevation;
    h.cell_values = out->land.cell_values;
    h.lake_cells = out->land.lake_cells;
    h.moisture = out->moisture.moisture;
    h.seed = ctx.seed;
    h.width = gw;
    h.height = gh;
    h.settings = settings.hydrology;
    h.world_span = world_span(ctx);
    h.water_level_threshold = ctx.water_level_threshold;
    out->hydrology = run_hydrology(std::move(h));
    out->temperature = run_temperature({settings.temperature, clone_hydrology_output(out->hydrology), ctx});
    auto regions = run_regions(
        {settings.regions, clone_hydrology_output(out->hydrology), out->temperature, out->land.cell_values, ctx});
    EXPECT_TRUE(regions.has_value()) << regions.error().full();
    if (regions) out->regions = std::move(*regions);
    auto table = build_world_biome_table(settings.biome, ctx);
    EXPECT_TRUE(table.has_value());
    out->biome_table = *table;
    auto resources = run_resources_stage(settings.resources, ctx, out->land, clone_elevation_field(out->elevation),
                                         out->biome_table);
    EXPECT_TRUE(resources.has_value()) << resources.error().full();
    if (resources) out->resources = std::move(*resources);
    return out;
}

// A 64 x 64 world generated at its own size, computed once per program.
inline const StageOutputs& small_stages() {
    static const std::shared_ptr<const StageOutputs> stages = run_stages(small_world_settings(64, 64, 1200, 11));
    return *stages;
}

inline bool same_image(const RgbaImage& a, const RgbaImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

inline Rgba pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    return load_pixel(image, std::size_t{y} * image.width + x);
}

}  // namespace corvale::viewer::render_testing
