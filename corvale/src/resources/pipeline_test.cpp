// The stage on the real outputs of the earlier stages, built-in settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/resources/registry.hpp"
#include "corvale/src/resources/resources.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// A 192 x 160 world generated on a 96 x 80 grid, up to the biome table.
platform::Result<testing::StageChain> upstream() {
    WorldSettings settings = testing::builtin_settings(192, 160, 96);
    settings.zoom = 192.0 / 16000.0;
    settings.seed = 11;
    return testing::run_chain(std::move(settings), WorldStage::biome_table);
}

TEST(ResourcesPipeline, BuiltInSettingsCompileAgainstTheRealStages) {
    // The earlier stages run before the resources stage is called, so a failure in them stops the
    // test here with their own message.
    const auto u = upstream();
    ASSERT_TRUE(u) << u.error().full();
    ASSERT_EQ(u->land_value->width, 96u);
    ASSERT_EQ(u->land_value->height, 80u);
    const auto out = run_resources(u->settings.resources, u->context, *u->land_value,
                                         clone_elevation_field(*u->elevation), u->biome_table);
    ASSERT_TRUE(out.has_value()) << out.error().full();

    EXPECT_EQ(out->geology_width, 96u);
    EXPECT_EQ(out->geology_height, 80u);
    // The target equals the 96-wide generation grid, not the 192-wide world: the stage leaves it
    // there until validate_resource_target sets another one.
    EXPECT_EQ(out->target_width, 96u);
    EXPECT_EQ(out->world_scale, world_span(u->context));

    // One slot per class value 0 to 4; at() throws on a larger value instead of writing past the
    // array.
    std::array<std::size_t, 5> counts{};
    for (GeologyClass c : out->geology) ++counts.at(static_cast<std::size_t>(c));
    EXPECT_GT(counts[static_cast<std::size_t>(GeologyClass::ContinentalInterior)], 0u);
    // The three boundary classes are summed, so the check holds whichever kind of boundary this
    // seed produces, as long as one cell has one.
    EXPECT_GT(counts[static_cast<std::size_t>(GeologyClass::ConvergentMargin)] +
                  counts[static_cast<std::size_t>(GeologyClass::DivergentRift)] +
                  counts[static_cast<std::size_t>(GeologyClass::TransformFault)],
              0u);

    const ResourceRegistry& reg = *out->registry;
    ASSERT_EQ(reg.profiles.size(), 15u);
    ASSERT_EQ(reg.resources.size(), 11u);
    // An index is the position in the settings list: fish is first, gold is last of 11 and so gets
    // 10.
    EXPECT_EQ(resource_index_of(reg, "fish"), std::optional<std::uint16_t>(0));
    EXPECT_EQ(resource_index_of(reg, "gold"), std::optional<std::uint16_t>(10));
    // open_water names deep_ocean, ocean and shore of the built-in biomes.
    const auto& ids = u->biome_table->biome_index;
    EXPECT_EQ(reg.profiles[0].biome_indices,
              (std::vector<std::uint16_t>{ids.at("deep_ocean"), ids.at("ocean"), ids.at("shore")}));
    // fish: open_water, lakes, rivers.
    EXPECT_EQ(reg.resources[0].profile_indices, (std::vector<std::uint16_t>{0, 1, 2}));
    // The seed 11 must match the one set in upstream(). The permutation is compared alone because
    // the fresh noise here has not had its octaves, lacunarity or persistence set.
    EXPECT_EQ(reg.resources[0].noise_field.permutation, new_perlin_noise(resource_noise_seed("fish", 11)).permutation);
}

TEST(ResourcesPipeline, SameBitsWithAnyThreadCount) {
    // Built once outside the thread loop, so the runs below share identical input and differ in
    // thread count alone.
    const auto u = upstream();
    ASSERT_TRUE(u) << u.error().full();
    std::vector<ResourcesOutput> outs;
    for (int threads : {1, 2, 8}) {
        platform::with_threads(threads, [&] {
            auto r = run_resources(u->settings.resources, u->context, *u->land_value,
                                         clone_elevation_field(*u->elevation), u->biome_table);
            // A failed ASSERT inside the lambda leaves just the lambda, and the loop goes on; the
            // size check after the loop catches the missing output.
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
