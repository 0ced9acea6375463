#include "halvane/src/lib/settlement/natural_sites.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

pellmark::BusinessKindDef kind_needing(std::string id, std::optional<bool> land, std::optional<bool> lake,
                                       float radius_km) {
    pellmark::BusinessKindDef k;
    k.id = std::move(id);
    k.environment.land = land;
    k.environment.lake = lake;
    k.environment.search_radius_km = radius_km;
    return k;
}

// A 9 x 9 world, land everywhere; the settlement's chunk (0, 0) is cell (4, 4).
const corvale::GeneratedWorld& land_world() {
    static auto w = testing::small_world(9, 9, [](std::uint32_t, std::uint32_t) { return true; });
    return *w;
}

TEST(NaturalSiteSurvey, KindWithoutRequirementsGetsTheSettlementCell) {
    pellmark::BusinessKindDef plain;
    plain.id = "plain";
    auto kinds = testing::kinds_of({plain});
    Settlement s;
    s.chunk = {2, -1};
    run_natural_site_survey(s, 7, *kinds, land_world());
    ASSERT_EQ(s.natural_sites.at(0).size(), 1u);
    EXPECT_EQ(s.natural_sites.at(0)[0], std::make_pair(2, -1));
    EXPECT_TRUE(s.survey_progress.at(0).complete);
    EXPECT_EQ(s.survey_progress.at(0).rings_done, 0u);
    EXPECT_EQ(s.next_survey_day, 37u);
}

TEST(NaturalSiteSurvey, RingsNeverListACellTwiceAndStopAtTheLimits) {
    // 0.05 km: every ring rounds to radius 1 or 2, so naive inner bounds overlap.
    for (float radius : {0.01f, 0.05f, 0.1f, 0.2f}) {
        auto kinds = testing::kinds_of({kind_needing("field", true, std::nullopt, radius)});
        Settlement s;
        for (std::uint64_t run = 0; run < 6 && !s.survey_progress[0].complete; ++run)
            run_natural_site_survey(s, run * 30, *kinds, land_world());
        const auto& sites = s.natural_sites.at(0);
        const std::set<std::pair<std::int32_t, std::int32_t>> unique(sites.begin(), sites.end());
        EXPECT_EQ(unique.size(), sites.size()) << radius;
        EXPECT_LE(sites.size(), kMaxSitesPerKind) << radius;
        EXPECT_TRUE(s.survey_progress.at(0).complete) << radius;
        ASSERT_FALSE(sites.empty());
        EXPECT_EQ(sites[0], std::make_pair(0, 0)) << "the own cell is in ring 0 even with a tiny radius";
    }
}

TEST(NaturalSiteSurvey, RingZeroOrdersEqualScoresByDistanceThenXThenY) {
    auto kinds = testing::kinds_of({kind_needing("field", true, std::nullopt, 0.04f)});  // R = 1
    Settlement s;
    run_natural_site_survey(s, 0, *kinds, land_world());
    const std::vector<std::pair<std::int32_t, std::int32_t>> want = {{0, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    EXPECT_EQ(s.natural_sites.at(0), want);
    EXPECT_EQ(s.survey_progress.at(0).rings_done, 1u);
    EXPECT_FALSE(s.survey_progress.at(0).complete);
}

TEST(NaturalSiteSurvey, NoMatchOrCentreOffTheWorldEndsEmptyAfterSixRuns) {
    struct Case {
        const char* name;
        ChunkCoord chunk;
        std::optional<bool> lake;
    };
    for (const Case& c : {Case{"no lake anywhere", {0, 0}, true}, Case{"centre off the world", {40, 0}, false}}) {
        auto kinds = testing::kinds_of({kind_needing("fishery", std::nullopt, c.lake, 0.2f)});
        Settlement s;
        s.chunk = c.chunk;
        for (std::uint64_t run = 0; run < 6; ++run) {
            EXPECT_FALSE(s.survey_progress[0].complete) << c.name;
            run_natural_site_survey(s, run * 30, *kinds, land_world());
        }
        EXPECT_TRUE(s.natural_sites.at(0).empty()) << c.name;
        EXPECT_TRUE(s.survey_progress.at(0).complete) << c.name;
        EXPECT_EQ(s.survey_progress.at(0).rings_done, 6u) << c.name;
    }
}

// A kind without requirements is done on the first survey, one that matches
// nothing after six; the survey has work until both are, and a kind it has
// never seen counts as work.
TEST(NaturalSiteSurvey, HasWorkUntilEveryKindIsComplete) {
    pellmark::BusinessKindDef plain;
    plain.id = "plain";
    auto kinds = testing::kinds_of({plain, kind_needing("fishery", std::nullopt, true, 0.2f)});
    Settlement s;
    EXPECT_TRUE(survey_has_work(s, kinds->size()));
    for (std::uint64_t run = 0; run < kSurveyRings; ++run) {
        EXPECT_TRUE(survey_has_work(s, kinds->size())) << run;
        run_natural_site_survey(s, run * 30, *kinds, land_world());
        EXPECT_TRUE(s.survey_progress.at(0).complete) << run;
    }
    EXPECT_TRUE(s.survey_progress.at(1).complete);
    EXPECT_FALSE(survey_has_work(s, kinds->size()));
    EXPECT_TRUE(survey_has_work(s, kinds->size() + 1));
}

TEST(NaturalSiteSurvey, SiteMatchesTestsFlagsAndBounds) {
    pellmark::EnvironmentRequirements req;
    req.land = true;
    EXPECT_TRUE(site_matches(land_world(), 1, 1, req).matches);
    req.land = false;
    EXPECT_FALSE(site_matches(land_world(), 1, 1, req).matches);
    req.land.reset();
    req.river = true;
    EXPECT_FALSE(site_matches(land_world(), 1, 1, req).matches);
    req.river.reset();
    req.any_biomes = {"no-such-biome"};
    EXPECT_FALSE(site_matches(land_world(), 1, 1, req).matches);
}

// Land on a sparse lattice of a 200 x 200 world, so that a kind wide
// enough for its outer rings to go to the pool finds too few cells to be
// complete before its sixth ring.
bool lattice_land(std::uint32_t x, std::uint32_t y) { return x % 37 == 0 && y % 41 == 0; }

// The rings of one kind, the slow way: every cell of the world through
// site_matches, against the ring's bounds, best first as the survey orders
// a ring (higher score by the total order, then nearer, then x, then y).
std::vector<std::pair<std::int32_t, std::int32_t>> sites_by_brute_force(const corvale::GeneratedWorld& world,
                                                                        ChunkCoord chunk, float radius_km,
                                                                        const pellmark::EnvironmentRequirements& req) {
    const float fractions[6] = {0.1f, 0.2f, 0.35f, 0.55f, 0.8f, 1.0f};
    const auto cells = [](float km) { return static_cast<std::int64_t>(std::round(km * 31.25f)); };
    const auto order_key = [](float score) {
        const auto bits = std::bit_cast<std::int32_t>(score);
        return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
    };
    const std::int64_t w = world.width, h = world.height;
    std::vector<std::pair<std::int32_t, std::int32_t>> sites;
    for (std::size_t ring = 0; ring < 6 && sites.size() < kSitesForComplete; ++ring) {
        const std::int64_t outer = std::max<std::int64_t>(1, cells(radius_km * fractions[ring]));
        const std::int64_t inner = ring == 0 ? -1 : std::min(cells(radius_km * fractions[ring - 1]), outer - 1);
        std::vector<std::tuple<std::int32_t, std::int64_t, std::int32_t, std::int32_t>> found;
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const std::int64_t dx = x - w / 2 - chunk.x;
                const std::int64_t dy = y - h / 2 - chunk.y;
                const std::int64_t d2 = dx * dx + dy * dy;
                if (d2 > outer * outer || (inner >= 0 && d2 <= inner * inner)) continue;
                const SiteMatch hit = site_matches(world, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), req);
                if (!hit.matches) continue;
                found.emplace_back(-order_key(hit.score), d2, static_cast<std::int32_t>(chunk.x + dx),
                                   static_cast<std::int32_t>(chunk.y + dy));
            }
        }
        std::ranges::sort(found);
        for (const auto& [key, d2, x, y] : found) {
            if (std::ranges::find(sites, std::pair{x, y}) == sites.end()) sites.emplace_back(x, y);
        }
        if (sites.size() > kMaxSitesPerKind) sites.resize(kMaxSitesPerKind);
    }
    return sites;
}

TEST(NaturalSiteSurvey, WideRingsOnThePoolListTheSameCellsOnAnyThreadCount) {
    static const auto world = testing::small_world(200, 200, lattice_land);
    // 3 km reaches 94 cells: the last two rings cover enough cells for the
    // pool. The town sits near the world's right edge, which cuts its rows.
    auto kinds = testing::kinds_of({kind_needing("wide", true, std::nullopt, 3.0f),
                                    kind_needing("narrow", true, std::nullopt, 1.5f)});
    const ChunkCoord chunk{60, -20};
    std::optional<NaturalSiteSurvey> first;
    for (const int threads : {1, 2, 8}) {
        Settlement s;
        s.chunk = chunk;
        platform::with_threads(threads, [&] {
            for (std::uint64_t run = 0; run < kSurveyRings; ++run) run_natural_site_survey(s, run * 30, *kinds, *world);
        });
        EXPECT_EQ(s.survey_progress.at(0).rings_done, kSurveyRings) << threads;
        EXPECT_EQ(s.natural_sites.at(0), sites_by_brute_force(*world, chunk, 3.0f, (*kinds)[0].environment)) << threads;
        EXPECT_EQ(s.natural_sites.at(1), sites_by_brute_force(*world, chunk, 1.5f, (*kinds)[1].environment)) << threads;
        if (!first) first = s.natural_sites;
        EXPECT_EQ(s.natural_sites, *first) << threads;
    }
    EXPECT_GE(first->at(0).size(), 10u) << "the wide kind must find cells in its outer rings";
}

// The survey skips a block of cells that no cell of can match a kind, on
// the block's land, elevation, coast distance, geology and possible biomes.
// Lone land cells and a river sit on both sides of block edges (the blocks
// are 16 cells wide on the world's grid); each kind must list exactly the
// cells the cell test accepts, whether its bounds let blocks be skipped or
// not. One town sits near the world's corner, where blocks are cut.
bool edge_land(std::uint32_t x, std::uint32_t y) {
    static const std::set<std::pair<std::uint32_t, std::uint32_t>> cells = {
        {15, 20}, {16, 20}, {31, 16}, {32, 15}, {47, 47}, {48, 48}, {0, 0}, {63, 63}, {33, 33}, {5, 50}};
    return cells.contains({x, y});
}
bool edge_river(std::uint32_t x, std::uint32_t y) { return x == 47 || (y == 16 && x < 20); }

TEST(NaturalSiteSurvey, SkippedBlocksHoldNoCellTheCellTestAccepts) {
    // Without water blocks every block may hold a river or a lake; with
    // them, a block is known to hold none or one of them.
    const auto unknown_water = testing::small_world(64, 64, edge_land, edge_river);
    corvale::GeneratedWorld known_water = *unknown_water;
    for (const std::uint32_t i : {20u * 64 + 5, 21u * 64 + 5, 40u * 64 + 60}) known_water.lake_depth[i] = 0.5f;
    known_water.water_blocks = corvale::look_up_water_blocks(known_water);
    const corvale::GeneratedWorld& known = known_water;
    ASSERT_EQ(known.water_blocks.flags.size(), 16u);
    struct Case {
        const char* name;
        pellmark::EnvironmentRequirements env;
    };
    const auto env = [](auto&& set) {
        pellmark::EnvironmentRequirements e;
        e.search_radius_km = 2.0f;
        set(e);
        return e;
    };
    const std::vector<Case> cases = {
        {"land cells at block edges", env([](auto& e) { e.land = true; })},
        {"water", env([](auto& e) { e.land = false; })},
        {"river", env([](auto& e) { e.river = true; })},
        {"land off the river", env([](auto& e) { e.land = true, e.river = false; })},
        {"no bounds of the rasters", env([](auto& e) { e.humidity_max = 1.0f; })},
        {"elevation met everywhere", env([](auto& e) { e.elevation_min = 0.0f, e.elevation_max = 0.0f; })},
        {"elevation met nowhere", env([](auto& e) { e.land = true, e.elevation_min = 0.5f; })},
        {"coast distance", env([](auto& e) { e.land = true, e.coast_distance_max = 0.0f; })},
        {"a biome", env([](auto& e) { e.any_biomes = {"ocean", "shore", "tundra", "marsh"}; })},
        {"lake", env([](auto& e) { e.lake = true; })},
        {"dry land", env([](auto& e) { e.land = true, e.lake = false, e.river = false; })},
    };
    std::vector<pellmark::BusinessKindDef> defs;
    for (const Case& c : cases) {
        pellmark::BusinessKindDef k;
        k.id = c.name;
        k.environment = c.env;
        defs.push_back(std::move(k));
    }
    const auto kinds = testing::kinds_of(defs);
    for (const corvale::GeneratedWorld* world : {unknown_water.get(), &known}) {
        const char* water = world == &known ? "known water" : "unknown water";
        for (const ChunkCoord chunk : {ChunkCoord{0, 0}, ChunkCoord{-28, 27}}) {
            Settlement s;
            s.chunk = chunk;
            for (std::uint64_t run = 0; run < kSurveyRings; ++run) run_natural_site_survey(s, run * 30, *kinds, *world);
            for (std::size_t k = 0; k < cases.size(); ++k) {
                EXPECT_EQ(s.natural_sites.at(k), sites_by_brute_force(*world, chunk, 2.0f, cases[k].env))
                    << cases[k].name << " at " << chunk.x << "," << chunk.y << ", " << water;
            }
            EXPECT_FALSE(s.natural_sites.at(0).empty()) << "the lone land cells must be found";
            if (world == &known) {
                EXPECT_FALSE(s.natural_sites.at(9).empty()) << "the lakes must be found";
            }
        }
    }
}

// The shipped kinds on a generated world: land and water, rivers, lakes,
// biomes, geology and resources. The survey reads a cell only as far as a
// kind's test needs it and turns cells away on what it has read; the sites
// must be those of the cell test itself. The towns' culture sets the radius
// multiplier to its floor of 0.5; one town sits near the world's corner.
TEST(NaturalSiteSurvey, ShippedKindsListTheCellsTheCellTestAccepts) {
    const auto world = testing::shared_test_world();
    const auto& kinds = *testing::shipped_definitions().business_kinds;
    std::size_t kinds_with_sites = 0;
    for (const ChunkCoord chunk : {ChunkCoord{0, 0}, ChunkCoord{-170, 160}}) {
        Settlement s;
        s.chunk = chunk;
        s.culture.values.expansionism = 0.0f;
        s.culture.values.nature_affinity = 0.0f;
        s.culture.government.centralization = 1.0f;
        for (std::uint64_t run = 0; run < kSurveyRings; ++run) run_natural_site_survey(s, run * 30, kinds, *world);
        for (std::uint64_t k = 0; k < kinds.size(); ++k) {
            const auto& env = kinds[k].environment;
            if (!pellmark::has_requirements(env)) continue;
            const float radius = env.satellite ? env.search_radius_km * 0.5f : env.search_radius_km;
            const auto want = sites_by_brute_force(*world, chunk, radius, env);
            EXPECT_EQ(s.natural_sites.at(k), want) << kinds[k].id << " at " << chunk.x << "," << chunk.y;
            kinds_with_sites += want.empty() ? 0 : 1;
        }
    }
    EXPECT_GE(kinds_with_sites, 8u) << "most kinds must find sites for the comparison to mean something";
}

}  // namespace
}  // namespace halvane
