/*
 * Checks the founding distance against worked cases, the neighbourhood tests and the search on
 * tiny hand-made worlds, and the score on the shared test world. The expected scores are put
 * together from single resource reads, which holds the shared-sample version to the same result.
 */
#include "halvane/src/lib/geography/site_selection.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/world/resource_query.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

pellmark::Culture culture(float openness, float nature, float militarism) {
    pellmark::Culture c;
    c.values.openness = openness;
    c.values.nature_affinity = nature;
    c.values.militarism = militarism;
    return c;
}

TEST(FoundingDistance, CultureAndCap) {
    // The first three fields are openness, nature affinity and militarism. In the third case 7 +
    // (24 + 3) = 34, doubled to 68 km, is 2125 cells, far above its cap.
    struct Case {
        float o, a, m, cap;
        std::uint32_t want;
    } cases[] = {
        {1, 0, 0, 1e9f, 625},  // 20.0 km
        {0, 0, 0, 1e9f, 1250},
        {0.3f, 0.7f, 0.2f, 200, 200},  // a world of 1600 cells caps at 200
        {1, 1, 1, 200, 200},
        {2, 0, 0, 1e9f, 0},  // claimed ground 0
        {3, 0, 0, 1e9f, 0},  // negative saturates to 0
        {1, 0, 0, std::nanf(""), 625},  // a NaN cap is no cap
        {std::nanf(""), 0, 0, 200, 200},  // a NaN claim takes the cap
    };
    for (const auto& c : cases) EXPECT_EQ(min_founding_distance(culture(c.o, c.a, c.m), c.cap), c.want) << c.o << " " << c.a;
    EXPECT_EQ(fmt::format("{:.1f}", 200 / kCellsPerKm), "6.4");
}

TEST(SiteRows, BorderWaterAndRiverBlock) {
    // 6 x 5 all land except (4, 2) water; river at (1, 3).
    const auto world = testing::small_world(
        6, 5, [](std::uint32_t x, std::uint32_t y) { return !(x == 4 && y == 2); },
        [](std::uint32_t x, std::uint32_t y) { return x == 1 && y == 3; });
    const auto& w = *world;
    // The neighbourhood spans columns 1 to 3 and rows 0 to 2, so it touches the world's top edge
    // but misses both the water and the river.
    EXPECT_TRUE(site_viable(w, 2, 1, 6, 5));
    EXPECT_FALSE(site_viable(w, 0, 2, 6, 5));  // border column
    EXPECT_FALSE(site_viable(w, 2, 0, 6, 5));  // border row
    EXPECT_FALSE(site_viable(w, 3, 1, 6, 5));  // next to water at (4, 2)
    EXPECT_FALSE(site_viable(w, 2, 2, 6, 5));  // next to the river at (1, 3)
    // Only the row below, y = 3, holds the river cell; the row above is clear, which shows that dy
    // picks a single row.
    EXPECT_TRUE(site_row_blocked(w, 2, 2, 6, 5, 1));
    EXPECT_FALSE(site_row_blocked(w, 2, 2, 6, 5, -1));
    EXPECT_TRUE(site_row_blocked(w, 2, 1, 6, 2, 1));  // row beyond the given grid
    EXPECT_TRUE(river_at(w, 1, 3));
    EXPECT_FALSE(river_at(w, 1, 2));
    EXPECT_FALSE(river_at(w, 100, 3));
}

TEST(SiteRows, LakeCellsBlockThoughTheyReadAsLand) {
    // 7 x 5 all land, (5, 2) a lake.
    corvale::GeneratedWorld w = *testing::small_world(7, 5, [](std::uint32_t, std::uint32_t) { return true; });
    // Lakes are keyed by y * width + x, here 19. The land data stays as it was, so only the lake
    // test can block the cells below.
    w.lake_depth[2 * 7 + 5] = 0.5f;
    EXPECT_TRUE(corvale::is_land_at(w, 5, 2));
    EXPECT_TRUE(lake_at(w, 5, 2));
    EXPECT_FALSE(lake_at(w, 4, 2));
    EXPECT_FALSE(lake_at(w, 70, 2));
    EXPECT_TRUE(site_viable(w, 2, 2, 7, 5));
    // Columns 2 to 4 end right beside the lake: nearness alone does not block, the lake has to be
    // inside the nine cells.
    EXPECT_TRUE(site_viable(w, 3, 2, 7, 5));
    EXPECT_FALSE(site_viable(w, 4, 2, 7, 5));  // next to the lake
    EXPECT_FALSE(site_viable(w, 5, 3, 7, 5));  // on its shore row
    EXPECT_TRUE(site_row_blocked(w, 4, 1, 7, 5, 1));
    EXPECT_FALSE(site_row_blocked(w, 4, 1, 7, 5, -1));
}

TEST(SiteSearch, NoLandNoSite) {
    const auto world = testing::small_world(20, 20, [](std::uint32_t, std::uint32_t) { return false; });
    SimRng rng = sim_rng(3);
    // Distance 0 and no founded sites leave the missing land as the only reason to fail, after
    // every walk has reached the centre.
    EXPECT_FALSE(search_founding_site(*world, rng, {}, {}, 0));
}

// The island covers 10 to 29 on both axes, so viable centres run from 11 to 28. Two of them are at
// most 17 cells apart on each axis, about 24 in a straight line, which makes 5 possible and 30
// impossible.
TEST(SiteSearch, KeepsTheDistanceAndPicksAViableCell) {
    const auto world = testing::small_world(40, 40, [](std::uint32_t x, std::uint32_t y) {
        return x >= 10 && x < 30 && y >= 10 && y < 30;
    });
    SimRng rng = sim_rng(9);
    const auto first = search_founding_site(*world, rng, {}, {}, 5);
    ASSERT_TRUE(first);
    EXPECT_TRUE(site_viable(*world, first->x, first->y, 40, 40));
    // Founded sites are given relative to the centre, so half of 40 is taken off here and the
    // search adds it back.
    const ChunkCoord founded{static_cast<std::int32_t>(first->x) - 20, static_cast<std::int32_t>(first->y) - 20};
    // The generator is not reseeded, so each round continues its sequence with new draws.
    for (int k = 0; k < 5; ++k) {
        const auto next = search_founding_site(*world, rng, {&founded, 1}, {}, 5);
        ASSERT_TRUE(next);
        const std::int64_t dx = std::int64_t(next->x) - first->x;
        const std::int64_t dy = std::int64_t(next->y) - first->y;
        EXPECT_GE(dx * dx + dy * dy, 25);
    }
    // The island cannot hold two sites 30 cells apart.
    EXPECT_FALSE(search_founding_site(*world, rng, {&founded, 1}, {}, 30));
}

TEST(SiteScore, BasePlusWeightedPreferred) {
    const auto world = testing::shared_test_world();
    const auto& reg = *world->resources.registry;
    const auto index = [&](const char* id) { return *corvale::resource_index_of(reg, id); };
    // The unknown id sits in the middle to show that it is skipped without leaving a gap.
    const std::vector<std::uint16_t> preferred = preferred_resource_indices(*world, {"iron", "no_such_thing", "stone"});
    ASSERT_EQ(preferred, (std::vector<std::uint16_t>{index("iron"), index("stone")}));
    // Three cells on the grid, and one beyond each of its edges.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cells = {
        {120u, 200u}, {200u, 200u}, {260u, 200u}, {world->width, 200u}, {120u, world->height}};
    for (const auto& [x, y] : cells) {
        float base = 0.0f;
        for (const char* id : {"fertile_soil", "wild_food", "fish"}) base += corvale::resource_at_cell(*world, index(id), x, y);
        const float p = corvale::resource_at_cell(*world, index("iron"), x, y) +
                        corvale::resource_at_cell(*world, index("stone"), x, y);
        // Exact equality works only because the sums here run in the same order as in the scoring
        // function.
        EXPECT_EQ(site_resource_score(*world, x, y, preferred), p * 0.6f + base);
        EXPECT_EQ(site_resource_score(*world, x, y, {}), base);
    }
}

}  // namespace
}  // namespace halvane
