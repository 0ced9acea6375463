// Towns and the ground around them: towns founded on an island that is
// mostly lake stand on its dry land and their first businesses find room
// there; a town hemmed in by the sea keeps building where it can, its
// failed placements waiting without holding up the rest, the same on any
// thread count. Every road, block and parcel stays off refused ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "halvane/src/lib/city_layout/system.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using testing::civilisation_def;

pellmark::Culture no_claim() {
    pellmark::Culture c;
    c.values.openness = 2.0f;  // claimed ground 0: no distance at all
    return c;
}

// A 40 x 40 sea with a 12 x 12 island, cells 16..27 of 32 tiles, all of it
// a lake but a dry strip of four columns on its east side, 24..27: a lake
// cell reads as land.
corvale::GeneratedWorld lake_island() {
    corvale::GeneratedWorld w = *testing::small_world(40, 40, [](std::uint32_t x, std::uint32_t y) {
        return x >= 16 && x < 28 && y >= 16 && y < 28;
    }, {}, 32);
    for (std::uint32_t y = 16; y < 28; ++y) {
        for (std::uint32_t x = 16; x < 24; ++x) w.lake_depth[y * 40 + x] = 2.0f;
    }
    return w;
}

TEST(LakeFounding, TownsStayOffLakesAndPlaceTheirFirstBusinesses) {
    const auto world = std::make_shared<const corvale::GeneratedWorld>(lake_island());
    pellmark::BusinessKindDef farm;
    farm.id = "farm";
    farm.name = "Farm";
    farm.site = pellmark::SiteRequirements{pellmark::LandUse::Agricultural, 10, 12};
    pellmark::BusinessKindDef house;
    house.id = "house";
    house.name = "House";
    house.site = pellmark::SiteRequirements{pellmark::LandUse::Residential, 6, 8};
    const auto kinds = testing::kinds_of({farm, house});
    for (const std::uint64_t seed : {1u, 5u, 9u}) {
        auto made = new_engine(world, testing::no_goods(), kinds, {civilisation_def("a", "human", no_claim())}, seed);
        ASSERT_TRUE(made) << made.error().full();
        HalvaneEngine& e = *made;
        ASSERT_TRUE(found_initial_settlements(e, 3));
        ASSERT_FALSE(e.settlements.empty());
        for (Settlement& s : e.settlements) {
            const std::uint32_t x = static_cast<std::uint32_t>(s.chunk.x + 20);
            const std::uint32_t y = static_cast<std::uint32_t>(s.chunk.y + 20);
            for (std::uint32_t yy = y - 1; yy <= y + 1; ++yy) {
                for (std::uint32_t xx = x - 1; xx <= x + 1; ++xx) EXPECT_FALSE(world->lake_depth.contains(yy * 40 + xx)) << seed;
            }
            // Its first businesses find room on the dry land left to it.
            for (std::uint64_t k = 0; k < 4; ++k) ASSERT_TRUE(create_business(s.economy, k % 2, government_owner(s.id), {}, 1.0f));
            const city_layout::PlacementContext context{s.culture, s.institutions, *kinds, *e.goods, s.economy, s.id,
                                                        s.layout};
            for (std::uint64_t day = 0; day < 3; ++day) {
                for (const auto& failed : city_layout::place_settlement_buildings(day, context, *world, {})) {
                    ADD_FAILURE() << "seed " << seed << " day " << day << ": " << failed.error.full();
                }
            }
            for (const auto& [id, b] : s.economy.businesses) EXPECT_TRUE(b.parcel) << seed << " " << id.value;
            EXPECT_EQ(testing::layout_ground_faults(s.layout, city_layout::make_world_constraint(world)), "") << seed;
        }
    }
}

// The first settlement of the shipped engine on the shared test world,
// left on an island of its own 3 x 3 founding cells: the sea takes every
// cell from two to eight cells away.
HalvaneEngine hemmed_engine() {
    HalvaneEngine e = testing::founded_engine(3, 1);
    corvale::GeneratedWorld w = *e.world;
    const std::int64_t cx = e.settlements[0].chunk.x + std::int64_t{w.width / 2};
    const std::int64_t cy = e.settlements[0].chunk.y + std::int64_t{w.height / 2};
    for (std::int64_t y = cy - 8; y <= cy + 8; ++y) {
        for (std::int64_t x = cx - 8; x <= cx + 8; ++x) {
            if (std::max(std::abs(x - cx), std::abs(y - cy)) < 2) continue;
            if (x < 0 || y < 0 || x >= w.width || y >= w.height) continue;
            w.land_value.codes[static_cast<std::size_t>(y * w.width + x)] = 0;
        }
    }
    e.world = std::make_shared<const corvale::GeneratedWorld>(std::move(w));
    return e;
}

TEST(HemmedTown, KeepsBuildingWhereItCanAndMatchesOnAnyThreadCount) {
#ifdef TARNHOLLOW_SANITIZED
    constexpr std::uint64_t kDays = 200;
#else
    constexpr std::uint64_t kDays = 500;
#endif
    std::vector<std::string> dumps;
    for (const int threads : {1, 2, 8}) {
        platform::log::Capture log;
        HalvaneEngine e = hemmed_engine();
        platform::with_threads(threads, [&] { step_days(e, kDays); });
        dumps.push_back(testing::dump_engine(e));
        if (threads != 1) continue;
        // The island cannot take everything: some placements fail and wait.
        std::map<std::string, std::uint64_t> failures;  // by settlement
        for (const auto& event : log.events()) {
            if (!event.message.starts_with("Error updating city layout: ")) continue;
            ++failures[event.field("settlement_id")->text()];
        }
        ASSERT_TRUE(failures.contains("0"));
        const Settlement& hemmed = e.settlements[0];
        std::uint64_t counted = 0;
        for (const auto& [id, wait] : hemmed.economy.site_waits) {
            counted += wait.failures;
            EXPECT_NE(std::find(hemmed.economy.site_queue.begin(), hemmed.economy.site_queue.end(), id),
                      hemmed.economy.site_queue.end())
                << id.value;
        }
        // Each failed try is logged once; a business that waits has been
        // tried at most once a month.
        EXPECT_GE(failures["0"], counted);
        EXPECT_LE(failures["0"], hemmed.economy.businesses.size() * (kDays / city_layout::kFirstSiteWaitDays + 1));
        // It still builds, and nothing stands on the sea.
        std::size_t placed = 0;
        for (const auto& [id, b] : hemmed.economy.businesses) placed += b.parcel ? 1 : 0;
        EXPECT_GT(placed, 0u);
        for (const Settlement& s : e.settlements) {
            EXPECT_EQ(testing::layout_ground_faults(s.layout, city_layout::make_world_constraint(e.world)), "")
                << s.id.value;
        }
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(dumps[0], dumps[2]);
}

}  // namespace
}  // namespace halvane
