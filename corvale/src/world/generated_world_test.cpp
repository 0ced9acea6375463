/*
 * Checks the conversion of masks and depth rasters to sparse collections, and that dropping a
 * world frees its storage and gives up its shared tables.
 */
#include "corvale/src/world/generated_world.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/world/test_world.hpp"

namespace corvale {
namespace {

TEST(RiverSetFromMask, KeepsOnlyBytesThatAreExactlyOne) {
    // The 2 and the 255 tell a test for exactly 1 from a test for any non-zero byte.
    const std::vector<std::uint8_t> mask{0, 1, 2, 255, 1, 0, 1};
    EXPECT_EQ(river_set_from_mask(mask), (RiverCellSet{1, 4, 6}));
    EXPECT_TRUE(river_set_from_mask(std::vector<std::uint8_t>{}).empty());
    EXPECT_TRUE(river_set_from_mask(std::vector<std::uint8_t>{0, 2, 3}).empty());
}

TEST(LakeDepthMapFromRaster, StoresEveryValueThatIsNotZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Index 1 holds a negative zero and must be left out, while the tiny values at 2 and 3 and the
    // NaN at 4 must stay. With the 2.0 at index 5 that makes four entries out of seven.
    const std::vector<float> depths{0.0f, -0.0f, 1e-30f, -1e-30f, nan, 2.0f, 0.0f};
    const LakeDepths lakes = lake_depth_map_from_raster(depths);
    EXPECT_EQ(lakes.cells, 7u);
    ASSERT_EQ(lakes.depths.size(), 4u);
    EXPECT_EQ(lakes.depths.at(2), 1e-30f);
    EXPECT_EQ(lakes.depths.at(3), -1e-30f);
    EXPECT_TRUE(std::isnan(lakes.depths.at(4)));
    EXPECT_EQ(lakes.depths.at(5), 2.0f);
    EXPECT_FALSE(lakes.depths.contains(1));

    const LakeDepths none = lake_depth_map_from_raster(std::vector<float>{});
    EXPECT_EQ(none.cells, 0u);
    EXPECT_TRUE(none.depths.empty());
}

TEST(DropGeneratedWorld, FreesTheRastersAndReleasesTheSharedTables) {
    auto table = world_fixture::builtin_biome_table(false);
    ResourceRegistry shared_registry;
    shared_registry.biome_table = table;
    auto registry = std::make_shared<const ResourceRegistry>(std::move(shared_registry));
    GeneratedWorld w = world_fixture::make_world(16, 8, table);
    w.resources.registry = registry;
    w.resources.geology.assign(128, GeologyClass::OceanicCrust);
    world_fixture::set_cell(w, 3, 2, {.land_value = 0.75f, .river = true, .lake_depth = 0.25f});
    const std::weak_ptr<const BiomeTable> table_ref = table;
    const std::weak_ptr<const ResourceRegistry> registry_ref = registry;
    // The local owners let go first, or the weak references could not expire after the drop. The
    // registry holds the table as well, so the table goes only when both paths to it are released.
    table.reset();
    registry.reset();
    // Shows that the world itself still keeps the table alive, so a later expiry is the work of
    // the drop.
    ASSERT_FALSE(table_ref.expired());

    drop_generated_world(w);
    EXPECT_TRUE(table_ref.expired());
    EXPECT_TRUE(registry_ref.expired());
    EXPECT_TRUE(w.land_value.codes.empty());
    EXPECT_TRUE(w.elevation.codes.empty());
    EXPECT_TRUE(w.moisture.codes.empty());
    EXPECT_TRUE(w.coast_distance.codes.empty());
    EXPECT_TRUE(w.temperature.codes.empty());
    EXPECT_TRUE(w.regions.empty());
    EXPECT_TRUE(w.resources.geology.empty());
    EXPECT_TRUE(w.river_cells.empty());
    EXPECT_TRUE(w.lake_depth.empty());
}

}  // namespace
}  // namespace corvale
