// Whole runs of the daily economy inside the engine: the money audit on
// every day, the same bits on any thread count, and the definition check
// that keeps bad kinds out of the economy.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/engine.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/economy_fixtures.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kThreeYears = 3 * 365;

// Six founded settlements, each given a small working economy from the
// start, so that three years exercise every step of the day.
HalvaneEngine six_settlements() { return testing::founded_engine_with_economy(6, 7); }

TEST(EconomyRun, MoneyAuditHoldsEveryDayOfThreeYears) {
    HalvaneEngine engine = six_settlements();
    ASSERT_EQ(engine.settlements.size(), 6u);
    std::vector<std::string> faults;
    std::int64_t created = 0;
    std::int64_t destroyed = 0;
    for (std::uint64_t day = 0; day < kThreeYears && faults.size() < 5; ++day) {
        std::vector<std::int64_t> before;
        for (const Settlement& s : engine.settlements) before.push_back(testing::money_in(s));
        step_days(engine, 1);
        for (std::size_t i = 0; i < engine.settlements.size(); ++i) {
            const Settlement& s = engine.settlements[i];
            if (auto fault = testing::audit_money(s, before[i], day); !fault.empty()) faults.push_back(fault);
            created += s.economy.money_flows.created();
            destroyed += s.economy.money_flows.destroyed();
        }
    }
    EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
    // The run did move money in and out, so the audit had something to check.
    EXPECT_GT(created, 0);
    EXPECT_GT(destroyed, 0);
    for (const Settlement& s : engine.settlements) {
        EXPECT_GT(s.economy.jobs.size(), 0u) << s.id.value;
        EXPECT_FALSE(s.economy.prices.empty()) << s.id.value;
    }
}

TEST(EconomyRun, SameBitsOnOneTwoAndEightThreads) {
    std::vector<std::uint64_t> hashes;
    for (int threads : {1, 2, 8}) {
        hashes.push_back(platform::with_threads(threads, [] {
            HalvaneEngine engine = six_settlements();
            step_days(engine, kThreeYears);
            return testing::state_hash(testing::dump_engine(engine));
        }));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

TEST(EconomyRun, KindNamingAnUnknownGoodStopsTheEngineBeingBuilt) {
    const auto& defs = testing::shipped_definitions();
    struct Case {
        const char* name;
        void (*spoil)(pellmark::BusinessKindDef&);
        const char* message;
    };
    const Case cases[] = {
        {"input", [](pellmark::BusinessKindDef& k) { k.inputs.push_back({"moonbeams", 1.0f}); },
         "business `test_kind` names unknown good `moonbeams` in `inputs`"},
        {"output", [](pellmark::BusinessKindDef& k) { k.output_good = "moonbeams"; },
         "business `test_kind` names unknown good `moonbeams` in `output_good`"},
        {"construction", [](pellmark::BusinessKindDef& k) { k.construction_cost_goods.push_back({"moonbeams", 2.0f}); },
         "business `test_kind` names unknown good `moonbeams` in `construction_cost_goods`"},
    };
    for (const Case& c : cases) {
        std::vector<pellmark::BusinessKindDef> kinds(defs.business_kinds->begin(), defs.business_kinds->end());
        pellmark::BusinessKindDef bad;
        bad.id = "test_kind";
        bad.max_workers = 1;
        c.spoil(bad);
        kinds.push_back(bad);
        auto engine = new_engine(testing::shared_test_world(), defs.goods, testing::kinds_of(kinds),
                                 defs.civilisations, 7);
        ASSERT_FALSE(engine) << c.name;
        EXPECT_EQ(engine.error().full(), c.message) << c.name;
    }
}

}  // namespace
}  // namespace halvane
