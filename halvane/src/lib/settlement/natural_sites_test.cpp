#include "halvane/src/lib/settlement/natural_sites.hpp"

#include <set>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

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

}  // namespace
}  // namespace halvane
