/*
 * Checks the founding of first settlements on two kinds of world: tiny hand-made maps, where the
 * number of sites is known and outcomes can be traced by hand, and a generated world with the
 * shipped definitions. The small cases pin down turn order, skipping, early stopping and log text
 * by capturing log lines and comparing engine dumps. Another replays the random draws on a second
 * generator with the same seed, so an added, dropped or reordered draw shows up as a mismatch. The
 * generated-world cases check properties of each founded settlement and that equal seeds give
 * equal engines.
 */
#include "halvane/src/lib/engine/founding.hpp"

#include <gtest/gtest.h>

#include "corvale/src/world/cell_sample.hpp"
#include "halvane/src/lib/geography/site_selection.hpp"
#include "halvane/src/lib/population/random_population.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

using testing::civilisation_def;

// A 40 x 40 sea with a 5 x 5 island at the centre: 9 viable cells.
std::shared_ptr<const corvale::GeneratedWorld> island() {
    // Land covers 18..22 on both axes. A viable cell needs land on all sides, which leaves 19..21,
    // so 3 x 3 = 9 cells, at most about 2.8 cells apart.
    return testing::small_world(40, 40, [](std::uint32_t x, std::uint32_t y) {
        return x >= 18 && x < 23 && y >= 18 && y < 23;
    });
}

// The seed is fixed at 5; DrawOrder starts its own generators from the same number and must change
// with it.
HalvaneEngine make(std::vector<pellmark::CivilisationDef> civs, std::shared_ptr<const corvale::GeneratedWorld> world) {
    auto e = new_engine(std::move(world), testing::no_goods(), testing::kinds_of({}), civs, 5);
    if (!e) ADD_FAILURE() << e.error().full();
    return std::move(*e);
}

pellmark::Culture no_claim() {
    pellmark::Culture c;
    c.values.openness = 2.0f;  // claimed ground 0: no distance at all
    return c;
}

// "Human" with a capital does not count, so neither civilisation qualifies. Count 0 fails as well,
// because the species check comes before the loop. The warning is logged even so, while the engine
// dump must stay as it was.
TEST(Founding, NeedsAHumanCivilisationAndDrawsNothingWithout) {
    for (std::uint64_t count : {0u, 3u}) {
        auto e = make({civilisation_def("a", "Human"), civilisation_def("b", "elf")}, island());
        const std::string before = testing::dump_engine(e);
        // Created after the engine, so lines logged while building it are not among those counted.
        platform::log::Capture capture;
        const auto r = found_initial_settlements(e, count);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().full(), "HalvaneEngine requires at least one human civilization");
        EXPECT_EQ(testing::dump_engine(e), before);
        const auto warn = capture.with_message(fmt::format(
            "Initializing HalvaneEngine with {} settlements. This is a debug function and should not be used later.", count));
        ASSERT_EQ(warn.size(), 1u);
        EXPECT_EQ(warn[0].level, platform::log::Level::Warn);
        EXPECT_EQ(warn[0].target, "halvane::lib::engine");
    }
    auto none = make({}, island());
    EXPECT_FALSE(found_initial_settlements(none, 1));
}

// With a human civilisation present, count 0 succeeds: the loop body is never entered and the dump
// does not change.
TEST(Founding, CountZeroDrawsNothing) {
    auto e = make({civilisation_def("a", "human")}, island());
    const std::string before = testing::dump_engine(e);
    ASSERT_TRUE(found_initial_settlements(e, 0));
    EXPECT_EQ(testing::dump_engine(e), before);
}

// Turns alternate between a and c, with the elf left out. Attempts 0, 2 and 4 go to a and succeed;
// 1 and 3 go to c and fail, since c wants 5 cells and the island's viable cells lie closer
// together than that. Each success by a resets the failure run, so it never reaches two and all
// five attempts are made.
TEST(Founding, RoundRobinSkipsAttemptsWithoutASite) {
    // A claims no ground; C claims the whole island once anyone stands on it.
    auto e = make({civilisation_def("a", "human", no_claim()), civilisation_def("b", "elf"), civilisation_def("c", "human")},
                  island());
    platform::log::Capture capture;
    ASSERT_TRUE(found_initial_settlements(e, 5));
    ASSERT_EQ(e.settlements.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.settlements[i].id, SettlementId{static_cast<std::uint16_t>(i)});
        EXPECT_EQ(e.settlements[i].civilisation, 0);
    }
    const auto skipped = capture.with_message("No viable founding site left on the map; skipping settlement");
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].field("civilisation")->text(), "c name");
    const auto looking = capture.with_message("looking for ground this far from anyone else");
    ASSERT_EQ(looking.size(), 5u);
    EXPECT_EQ(looking[0].field("min_distance_km")->text(), "0.0");
    EXPECT_EQ(looking[1].field("min_distance_km")->text(), "0.2");  // capped at 40 / 8 = 5 cells
    const auto created = capture.with_message("Created settlement");
    ASSERT_EQ(created.size(), 3u);
    // The second town is a's again, made on attempt 2. Its id is 1 because c's skipped attempt
    // used none up.
    EXPECT_EQ(created[1].field("settlement_id")->text(), "1");
    EXPECT_EQ(created[1].field("civilisation")->text(), "a name");
    const auto& s = e.settlements[1];
    EXPECT_EQ(created[1].field("chunk_x")->text(), std::to_string(s.chunk.x));
    EXPECT_EQ(created[1].field("chunk_y")->text(), std::to_string(s.chunk.y));
    // Chunks are centred: the island's viable cells are 19..21.
    EXPECT_GE(s.chunk.x, -1);
    EXPECT_LE(s.chunk.x, 1);
}

// A raw newline in a name would split one log entry in two, the second half looking like a line of
// its own. Both messages that carry the name must show it as a backslash and an n.
TEST(Founding, CivilisationNamesCannotBreakLogLines) {
    auto civ = civilisation_def("a", "human", no_claim());
    civ.name = "Ald\nmark INFO forged";
    auto e = make({civ}, island());
    platform::log::Capture capture;
    ASSERT_TRUE(found_initial_settlements(e, 1));
    const auto created = capture.with_message("Created settlement");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].field("civilisation")->text(), "Ald\\nmark INFO forged");
    EXPECT_EQ(capture.with_message("looking for ground this far from anyone else")[0].field("civilisation")->text(),
              "Ald\\nmark INFO forged");
}

// Finding no site is not an error: the call succeeds with no settlements, and only the warnings
// tell of it.
TEST(Founding, NoLandSkipsEverything) {
    auto e = make({civilisation_def("a", "human")},
                  testing::small_world(30, 30, [](std::uint32_t, std::uint32_t) { return false; }));
    platform::log::Capture capture;
    ASSERT_TRUE(found_initial_settlements(e, 2));
    EXPECT_TRUE(e.settlements.empty());
    // The one civilisation found nothing: the second attempt is not made.
    EXPECT_EQ(capture.with_message("No viable founding site left on the map; skipping settlement").size(), 1u);
    EXPECT_EQ(capture.with_message("No viable founding site left on the map; founded 0 of 2 settlements").size(), 1u);
}

// Asking for far more settlements than the map holds ends the search once
// every human civilisation in turn has found no site, with one warning of
// what was founded; a count the map holds ends without it.
TEST(Founding, StopsOnceNoCivilisationFindsASite) {
    // One run and its expected outcome: towns founded, searches started, and whether the
    // early-stop warning appears.
    struct Case {
        std::vector<pellmark::CivilisationDef> civilisations;
        std::uint64_t count;
        std::size_t founded, searches;
        bool stopped;
    };
    // These civilisations keep the default culture, whose distance rules out the rest of the
    // island after one town. In the first case attempt 0 founds, attempt 1 fails and the loop
    // stops: 2 searches. In the second, a founds, then c and a both fail: 3 searches. In the third
    // the count runs out just after the failure, so no stop is logged. The huge counts would keep
    // the test running practically for ever if the early stop were lost.
    const Case cases[] = {
        {{civilisation_def("a", "human")}, std::uint64_t{1} << 40, 1, 2, true},
        {{civilisation_def("a", "human"), civilisation_def("b", "elf"), civilisation_def("c", "human")},
         std::uint64_t{1} << 31, 1, 3, true},
        {{civilisation_def("a", "human")}, 2, 1, 2, false},
        {{civilisation_def("a", "human")}, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} civilisations, count {}", c.civilisations.size(), c.count));
        auto e = make(c.civilisations, island());
        platform::log::Capture capture;
        ASSERT_TRUE(found_initial_settlements(e, c.count));
        EXPECT_EQ(e.settlements.size(), c.founded);
        EXPECT_EQ(capture.with_message("looking for ground this far from anyone else").size(), c.searches);
        const auto stop = capture.with_message(
            fmt::format("No viable founding site left on the map; founded {} of {} settlements", c.founded, c.count));
        ASSERT_EQ(stop.size(), c.stopped ? 1u : 0u);
        if (c.stopped) {
            EXPECT_EQ(stop[0].level, platform::log::Level::Warn);
            EXPECT_EQ(stop[0].field("founded")->text(), std::to_string(c.founded));
            EXPECT_EQ(stop[0].field("requested")->text(), std::to_string(c.count));
        }
    }
}

TEST(Founding, DrawOrder) {
    // Without land every try draws its edge and start point, nothing more.
    auto dry = make({civilisation_def("a", "human")},
                    testing::small_world(30, 30, [](std::uint32_t, std::uint32_t) { return false; }));
    ASSERT_TRUE(found_initial_settlements(dry, 1));
    // Replays a single failed search by hand: 40 tries, each choosing one of 4 edges and then a
    // start along the side of 30.
    SimRng expected = sim_rng(5);
    for (int i = 0; i < 40; ++i) {
        expected.choose(4);
        expected.uniform(0, 30);
    }
    // The next raw value agrees only if both generators have advanced equally far, so this catches
    // draws that leave no other trace.
    EXPECT_EQ(dry.rng.stream.next_u64(), expected.stream.next_u64());

    // A founded settlement's population comes right after its search.
    auto e = make({civilisation_def("a", "human", no_claim())}, island());
    ASSERT_TRUE(found_initial_settlements(e, 2));
    ASSERT_EQ(e.settlements.size(), 2u);
    // Follows the engine step by step: search, population, search, population. Distance 0 matches
    // what no_claim yields, and the second search is given the first town's chunk just as the
    // engine's list would hold it.
    SimRng replay = sim_rng(5);
    const auto world = island();
    const auto first = search_founding_site(*world, replay, {}, {}, 0);
    ASSERT_TRUE(first);
    const Population first_people = generate_random_population(replay);
    // The cell is made signed before 20, half of the width 40, is taken off, giving the same
    // centred chunk as the engine.
    const ChunkCoord founded{static_cast<std::int32_t>(first->x) - 20, static_cast<std::int32_t>(first->y) - 20};
    EXPECT_EQ(e.settlements[0].chunk, founded);
    EXPECT_EQ(e.settlements[0].population, first_people);
    const auto second = search_founding_site(*world, replay, {&founded, 1}, {}, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(e.settlements[1].population, generate_random_population(replay));
    EXPECT_EQ(e.rng.stream.next_u64(), replay.stream.next_u64());
}

TEST(Founding, ShippedCivilisationsOnAGeneratedWorld) {
    const auto& defs = testing::shipped_definitions();
    const auto world = testing::shared_test_world();
    auto e = *new_engine(world, defs.goods, defs.business_kinds, defs.civilisations, 1);
    platform::log::Capture capture;
    ASSERT_TRUE(found_initial_settlements(e, 8));
    ASSERT_FALSE(e.settlements.empty());
    // Fewer than 8 towns may be founded, so the log is compared with the real number. One
    // population line for each town shows that skipped attempts generate nobody.
    EXPECT_EQ(capture.with_message("Created settlement").size(), e.settlements.size());
    EXPECT_EQ(capture.with_message("Generating random population").size(), e.settlements.size());

    const std::uint32_t w = world->width;
    const std::uint32_t h = world->height;
    for (std::size_t i = 0; i < e.settlements.size(); ++i) {
        const Settlement& s = e.settlements[i];
        EXPECT_EQ(e.civilisations[s.civilisation].species, "human");
        // Undoes the centring. The sum is done in signed numbers since chunks may be negative: on
        // a width of 40, chunk -1 would be cell 19.
        const std::uint32_t x = static_cast<std::uint32_t>(s.chunk.x + std::int32_t(w / 2));
        const std::uint32_t y = static_cast<std::uint32_t>(s.chunk.y + std::int32_t(h / 2));
        // Off the border, every neighbour riverless land.
        ASSERT_GT(x, 0u);
        // These bounds are assertions because the neighbour loops below start at y - 1 and x - 1,
        // which would wrap at 0.
        ASSERT_GT(y, 0u);
        ASSERT_LT(x, w - 1);
        ASSERT_LT(y, h - 1);
        for (std::uint32_t yy = y - 1; yy <= y + 1; ++yy) {
            for (std::uint32_t xx = x - 1; xx <= x + 1; ++xx) {
                EXPECT_TRUE(corvale::is_land_at(*world, xx, yy)) << i;
                EXPECT_FALSE(river_at(*world, xx, yy)) << i;
            }
        }
        // Later settlements keep their own civilisation's distance from earlier ones.
        const std::uint32_t d = min_founding_distance(e.civilisations[s.civilisation].culture, std::min(w, h) * 0.125f);
        for (std::size_t j = 0; j < i; ++j) {
            // Squared distances are compared in 64 bits, which needs no square root and keeps the
            // products from overflowing.
            const std::int64_t dx = std::int64_t(s.chunk.x) - e.settlements[j].chunk.x;
            const std::int64_t dy = std::int64_t(s.chunk.y) - e.settlements[j].chunk.y;
            EXPECT_GE(dx * dx + dy * dy, std::int64_t(d) * d) << i << " " << j;
        }
        // Population, road request and money.
        const auto households = s.population.households.size();
        EXPECT_GE(households, 11u);
        EXPECT_LE(households, 19u);
        for (const auto& [hid, hh] : s.population.households) {
            EXPECT_EQ(s.economy.accounts.balances.at(household_owner(hid)), 250);
        }
        EXPECT_EQ(s.economy.accounts.balances.at(government_owner(s.id)), 1500);
        // One account for each household plus the government's, and no others: 11 households make
        // 12 accounts.
        EXPECT_EQ(s.economy.accounts.balances.size(), households + 1);
        const WorldTile a = position_to_world_tile(s.founding_road_request.start);
        const WorldTile b = position_to_world_tile(s.founding_road_request.end);
        const WorldTile c = position_to_world_tile(s.layout.centre);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(b.y, c.y);
        // The requested road runs level through the town centre, with the centre exactly halfway
        // between its ends and at least 48 tiles from end to end.
        EXPECT_EQ(c.x - a.x, b.x - c.x);
        EXPECT_GE(b.x - a.x, 48);
        EXPECT_EQ(s.layout.road_network.roads.size(), 1u);
        EXPECT_GT(s.demography.daily_death_probability[12][3], 0.0);
        // Deriving the policies again on a copy must change nothing, which shows that founding
        // left them in step with the settlement's state.
        Settlement rederived = s;
        derive_settlement_policies(rederived);
        EXPECT_EQ(rederived.institutions, s.institutions);
        EXPECT_EQ(rederived.colonisation, s.colonisation);
    }
}

// Engines a and b share seed 1 and must match in the whole dump. Engine c differs only in its
// seed, so a difference there shows that the seed reaches the result.
TEST(Founding, SameSeedSameSettlements) {
    const auto& defs = testing::shipped_definitions();
    auto a = *new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
    auto b = *new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
    auto c = *new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 2);
    ASSERT_TRUE(found_initial_settlements(a, 4));
    ASSERT_TRUE(found_initial_settlements(b, 4));
    ASSERT_TRUE(found_initial_settlements(c, 4));
    EXPECT_EQ(testing::dump_engine(a), testing::dump_engine(b));
    EXPECT_NE(testing::dump_engine(a), testing::dump_engine(c));
}

}  // namespace
}  // namespace halvane
