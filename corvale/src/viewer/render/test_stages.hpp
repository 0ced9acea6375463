#pragma once
// The real generation stages chained on a small world, as the tool's
// runners chain them, for tests that need genuine stage outputs.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <utility>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/resources/resources.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/stage_chain.hpp"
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

// The generator's own chain up to the biome table; the plates (which land
// value takes over) are run again to be kept, and resources gets a clone of
// the elevation field so the outputs stay whole.
inline std::shared_ptr<const StageOutputs> run_stages(const WorldSettings& settings) {
    auto out = std::make_shared<StageOutputs>();
    out->settings = settings;
    auto plates = testing::run_chain(settings, WorldStage::tectonic_plates);
    EXPECT_TRUE(plates.has_value());
    if (plates) out->plates = std::move(*plates->tectonic_plates);
    auto chain = testing::run_chain(settings, WorldStage::biome_table);
    EXPECT_TRUE(chain.has_value()) << chain.error().full();
    if (!chain) return out;
    out->grid = chain->grid;
    out->context = chain->context;
    out->land = std::move(*chain->land_value);
    out->elevation = std::move(*chain->elevation);
    out->moisture = std::move(*chain->rainfall);
    out->hydrology = std::move(*chain->hydrology);
    out->temperature = std::move(*chain->temperature);
    out->regions = std::move(*chain->regions);
    out->biome_table = chain->biome_table;
    auto resources = run_resources_stage(settings.resources, out->context, out->land,
                                         clone_elevation_field(out->elevation), out->biome_table);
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
