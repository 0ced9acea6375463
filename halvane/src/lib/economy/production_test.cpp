/*
 * Runs production once per table row on a single business and compares its whole stock afterwards.
 * Each row sets up one kind and one business, so a failure points at one limit: workers, land,
 * inputs or unsold output. The last rows cover businesses that must be skipped and keep an empty
 * stock.
 */
#include "halvane/src/lib/economy/production.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using pellmark::GoodCategory;

// Goods: 0 "meal" (the output), 1 "grain", 2 "salt"; "ghost" is not a good.
struct ProductionCase {
    const char* name;
    std::vector<pellmark::GoodQuantity> inputs;
    std::optional<std::string> output;
    float per_worker;
    bool requires_land;
    float land_per_worker;
    float land;
    std::uint16_t workers;
    IdMap<std::uint64_t, float> stock;
    // The complete stock expected, so goods that end at 0 but gain an entry must be listed too.
    IdMap<std::uint64_t, float> want;
    bool ruined = false;
    bool building = false;
};

TEST(Production, LimitsByWorkersLandInputsAndUnsoldOutput) {
    const auto goods = testing::goods_of({testing::good_def("meal", GoodCategory::Final, 1.0f),
                                          testing::good_def("grain", GoodCategory::Raw, 1.0f),
                                          testing::good_def("salt", GoodCategory::Raw, 1.0f)});
    // In the land row, 6 land at 2 per worker leaves a crew of 3, while the grain need stays 5, so
    // 10 in stock do not limit and 7 remain. In the row without output, 3 grain for a need of 4
    // gives a crew of 3, which uses up all 3. With output per worker 0, two workers still use 2
    // grain each, and the output entry appears at 0.
    const ProductionCase cases[] = {
        {"five workers make ten", {}, "meal", 2.0f, false, 0.0f, 0.0f, 5, {}, {{0, 10.0f}}},
        {"fourteen days of output stop it", {}, "meal", 2.0f, false, 0.0f, 0.0f, 5, {{0, 140.0f}}, {{0, 140.0f}}},
        {"room for five more", {}, "meal", 2.0f, false, 0.0f, 0.0f, 5, {{0, 135.0f}}, {{0, 140.0f}}},
        {"two units of input for five workers", {{"grain", 1.0f}}, "meal", 3.0f, false, 0.0f, 0.0f, 5,
         {{1, 2.0f}}, {{0, 6.0f}, {1, 0.0f}}},
        {"one empty input stops everything", {{"grain", 1.0f}, {"salt", 1.0f}}, "meal", 3.0f, false, 0.0f, 0.0f, 5,
         {{1, 50.0f}}, {{0, 0.0f}, {1, 50.0f}, {2, 0.0f}}},
        {"land per worker 0 does not limit", {}, "meal", 1.0f, true, 0.0f, 0.0f, 5, {}, {{0, 5.0f}}},
        {"land limits the crew, not the need", {{"grain", 1.0f}}, "meal", 1.0f, true, 2.0f, 6.0f, 5, {{1, 10.0f}},
         {{0, 3.0f}, {1, 7.0f}}},
        {"no output still consumes", {{"grain", 1.0f}}, std::nullopt, 1.0f, false, 0.0f, 0.0f, 4, {{1, 3.0f}},
         {{1, 0.0f}}},
        {"output per worker 0 has no cap", {{"grain", 2.0f}}, "meal", 0.0f, false, 0.0f, 0.0f, 2, {{1, 10.0f}},
         {{0, 0.0f}, {1, 6.0f}}},
        {"an undefined input neither limits nor is used", {{"ghost", 1.0f}}, "meal", 1.0f, false, 0.0f, 0.0f, 3, {},
         {{0, 3.0f}}},
        {"ruined", {}, "meal", 1.0f, false, 0.0f, 0.0f, 3, {}, {}, true},
        {"under construction", {}, "meal", 1.0f, false, 0.0f, 0.0f, 3, {}, {}, false, true},
        {"no workers", {}, "meal", 1.0f, false, 0.0f, 0.0f, 0, {}, {}},
    };
    for (const auto& c : cases) {
        pellmark::BusinessKindDef kind;
        kind.id = "works";
        kind.inputs = c.inputs;
        kind.output_good = c.output;
        kind.output_per_worker = c.per_worker;
        kind.requires_land = c.requires_land;
        kind.land_per_worker = c.land_per_worker;
        kind.max_workers = 10;
        const auto kinds = testing::kinds_of({kind});
        // A new economy for each row also means a new `definition_terms` cache, so no row works
        // with the kind of the row before.
        SettlementEconomy e;
        Business b;
        b.id = BusinessId{3};
        b.land = c.land;
        b.stock = c.stock;
        b.ruined = c.ruined;
        // Having a construction state at all is what marks the business as unfinished; its
        // contents do not matter here.
        if (c.building) b.construction = ConstructionState{};
        for (std::uint16_t w = 0; w < c.workers; ++w) b.workers.push_back(CitizenId{w});
        e.businesses.emplace(b.id, b);
        run_production(e, *goods, *kinds);
        const auto& got = e.businesses.at(b.id).stock;
        // Catches entries that should not exist, which the loop over `want` would miss.
        EXPECT_EQ(got.size(), c.want.size()) << c.name;
        for (const auto& [g, q] : c.want) {
            // A missing good ends the whole test here, before `at` is asked for it; later rows are
            // then not run.
            ASSERT_TRUE(got.contains(g)) << c.name << " good " << g;
            EXPECT_FLOAT_EQ(got.at(g), q) << c.name << " good " << g;
        }
    }
}

}  // namespace
}  // namespace halvane
