// The stage on the real outputs of the earlier stages, built-in settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/resources/registry.hpp"
#include "corvale/src/resources/resources_stage.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

struct Upstream {
    WorldSettings settings;
    StageContext context;
    LandValueField land;
    ElevationField elevation;
    std::shared_ptr<const BiomeTable> biomes;
};

// A 192 x 160 world generated on a 96 x 80 grid.
Upstream upstream() {
    Upstream u;
    u.settings = load_default_world_settings();
    u.settings.world_width = 192;
    u.settings.world_height = 160;
    u.settings.max_generation_dimension = 96;
    u.settings.zoom = 192.0 / 16000.0;
    u.settings.seed = 11;
    const GenerationGrid grid =
        generation_grid_size(u.settings.world_width, u.settings.world_height, u.settings.max_generation_dimension);
    u.context = make_stage_context(u.settings, grid.generation_scale);
    auto plates = run_tectonic_plates(u.settings.tectonic_plates, u.context, u.settings.world_width,
                                      u.settings.world_height, grid.generation_width, grid.generation_height);
    EXPECT_TRUE(plates.has_value());
    auto land = run_land_value(std::move(*plates), u.settings.land_value, u.context);
    EXPECT_TRUE(land.has_value());
    u.land = std::move(*land);
    auto elevation = run_elevation(clone_land_value_field(u.land), u.settings.elevation, u.context);
    EXPECT_TRUE(elevation.has_value());
    u.elevation = std::move(*elevation);
    auto biomes = build_world_biome_table(u.settings.biome, u.context);
    EXPECT_TRUE(biomes.has_value());
    u.biomes = *biomes;
    return u;
}

TEST(ResourcesPipeline, BuiltInSettingsCompileAgainstTheRealStages) {
    const Upstream u = upstream();
    ASSERT_EQ(u.land.width, 96u);
    ASSERT_EQ(u.land.height, 80u);
    const auto out = run_resources_stage(u.settings.resources, u.context, u.land, clone_elevation_field(u.elevation),
                                         u.biomes);
    ASSERT_TRUE(out.has_value()) << out.error().full();

    EXPECT_EQ(out->geology_width, 96u);
    EXPECT_EQ(out->geology_height, 80u);
    EXPECT_EQ(out->target_width, 96u);
    EXPECT_EQ(out->world_scale, world_span(u.context));

    std::array<std::size_t, 5> counts{};
    for (GeologyClass c : out->geology) ++counts.at(static_cast<std::size_t>(c));
    EXPECT_GT(counts[static_cast<std::size_t>(GeologyClass::ContinentalInterior)], 0u);
    EXPECT_GT(counts[static_cast<std::size_t>(GeologyClass::ConvergentMargin)] +
                  counts[static_cast<std::size_t>(GeologyClass::DivergentRift)] +
                  counts[static_cast<std::size_t>(GeologyClass::TransformFault)],
              0u);

    const ResourceRegistry& reg = *out->registry;
    ASSERT_EQ(reg.profiles.size(), 15u);
    ASSERT_EQ(reg.resources.size(), 11u);
    EXPECT_EQ(resource_index_of(reg, "fish"), std::optional<std::uint16_t>(0));
    EXPECT_EQ(resource_index_of(reg, "gold"), std::optional<std::uint16_t>(10));
    // open_water names deep_ocean, ocean and shore of the built-in biomes.
    const auto& ids = u.biomes->biome_index;
    EXPECT_EQ(reg.profiles[0].biome_indices,
              (std::vector<std::uint16_t>{ids.at("deep_ocean"), ids.at("ocean"), ids.at("shore")}));
    // fish: open_water, lakes, rivers.
    EXPECT_EQ(reg.resources[0].profile_indices, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(reg.resources[0].noise_field.permutation, new_perlin_noise(resource_noise_seed("fish", 11)).permutation);
}

TEST(ResourcesPipeline, SameBitsWithAnyThreadCount) {
    const Upstream u = upstream();
    std::vector<ResourcesOutput> outs;
    for (int threads : {1, 2, 8}) {
        platform::with_threads(threads, [&] {
            auto r = run_resources_stage(u.settings.resources, u.context, u.land, clone_elevation_field(u.elevation),
                                         u.biomes);
            ASSERT_TRUE(r.has_value());
            outs.push_back(std::move(*r));
        });
    }
    ASSERT_EQ(outs.size(), 3u);
    for (std::size_t i = 1; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i].geology, outs[0].geology);
        for (std::size_t r = 0; r < outs[0].registry->resources.size(); ++r) {
            EXPECT_EQ(outs[i].registry->resources[r].noise_field, outs[0].registry->resources[r].noise_field);
        }
    }
}

}  // namespace
}  // namespace corvale
