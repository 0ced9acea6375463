// Twenty years of building placement in six settlements founded on a
// generated world with the shipped definitions. The businesses are a
// fixture: every few days each settlement queues a new business of a kind
// drawn from the day and its id, and kinds that stand on natural sites find
// cells around the settlement in a fixture survey.
#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "halvane/src/lib/city_layout/system.hpp"
#include "halvane/src/lib/engine/engine.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/layout_dump.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/layout_picture.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane::city_layout {
namespace {

// The checking build (sanitizers) runs three years: the same code paths, at a
// cost the suite can bear there; the plain build runs the full twenty.
#if defined(TARNHOLLOW_SANITIZED)
constexpr std::uint64_t kDays = 3 * 365;
#else
constexpr std::uint64_t kDays = 20 * 365;
#endif
constexpr std::uint64_t kSettlements = 6;

struct RunResult {
    std::vector<std::string> layouts;
    std::vector<std::string> queues;  // the site queue and its waits
    std::vector<std::string> faults;
    std::uint64_t placed = 0;
    std::uint64_t queued = 0;
    std::uint64_t errors = 0;
    std::uint64_t refused_nearby = 0;  // refused tiles, on a 4-tile lattice, within the towns' bounds
};

SiteSurvey fixture_survey(const Settlement& s, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    SiteSurvey survey;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!pellmark::has_requirements(kinds[k].environment)) continue;
        auto& cells = survey[k];
        for (std::int32_t r = 1; r <= 3; ++r) {
            cells.emplace_back(s.chunk.x + r, s.chunk.y);
            cells.emplace_back(s.chunk.x, s.chunk.y - r);
            cells.emplace_back(s.chunk.x - r, s.chunk.y + r);
        }
    }
    return survey;
}

RunResult run(int threads, bool check) {
    platform::log::Capture quiet;
    const auto& defs = testing::shipped_definitions();
    auto engine = new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 7);
    if (!engine) platform::fatal(engine.error().full());
    if (auto r = found_initial_settlements(*engine, kSettlements); !r) platform::fatal(r.error().full());
    std::vector<Settlement>& settlements = engine->settlements;
    const auto& kinds = *defs.business_kinds;
    const corvale::GeneratedWorld& world = *engine->world;
    const WorldConstraint ground = make_world_constraint(engine->world);
    RunResult result;
    result.faults.resize(settlements.size());
    std::vector<std::uint64_t> errors(settlements.size(), 0);
    std::vector<testing::GroundCheck> grounds(settlements.size());
    std::vector<SiteSurvey> surveys;
    for (const Settlement& s : settlements) surveys.push_back(fixture_survey(s, kinds));
    platform::with_threads(threads, [&] {
        platform::parallel_for(0, settlements.size(), [&](std::size_t i) {
            Settlement& s = settlements[i];
            SettlementEconomy& e = s.economy;
            for (std::uint64_t day = 0; day < kDays; ++day) {
                const std::uint32_t h = lowbias32(static_cast<std::uint32_t>(day * 2654435761u) ^ s.id.value);
                if (h % 12 == 0) {
                    Business b;
                    b.id = BusinessId{e.next_business_id++};
                    b.kind = (h >> 8) % kinds.size();
                    b.owner = business_owner(b.id);
                    e.businesses[b.id] = b;
                    credit_account(e.accounts, b.owner, 200, false);
                    e.site_queue.push_back(b.id);
                }
                if (e.site_queue.empty() && s.layout.displaced_parcels.empty()) continue;
                const PlacementContext context{s.culture, s.institutions, kinds, *defs.goods, e, s.id, s.layout};
                errors[i] += place_settlement_buildings(day, context, world, surveys[i]).size();
                if (!check || !result.faults[i].empty()) continue;
                std::string faults = testing::layout_invariant_faults(s.layout) + testing::world_edge_faults(s.layout, world) +
                                     grounds[i].new_faults(s.layout, ground);
                if (!faults.empty()) result.faults[i] = fmt::format("day {}: {}", day, faults);
            }
        });
    });
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        const Settlement& s = settlements[i];
        result.layouts.push_back(testing::dump_city_layout(s.layout));
        std::string queue = fmt::format("[{}]", fmt::join(s.economy.site_queue, ","));
        for (const auto& [id, w] : s.economy.site_waits) queue += fmt::format(" {}:{}:{}", id, w.failures, w.next_try_day);
        result.queues.push_back(std::move(queue));
        result.errors += errors[i];
        for (const auto& [id, b] : s.economy.businesses) {
            if (b.parcel) ++result.placed;
        }
        result.queued += s.economy.site_queue.size();
        if (check) {
            // The whole plan once more, whatever changed on the way.
            const std::string faults = testing::layout_ground_faults(s.layout, ground);
            if (!faults.empty()) result.faults[i] += fmt::format("at the end: {}", faults);
            const auto b = testing::layout_bounds(s.layout);
            for (std::int32_t y = b[1]; y <= b[3]; y += 4) {
                for (std::int32_t x = b[0]; x <= b[2]; x += 4) result.refused_nearby += !tile_allowed_by_world(ground, x, y);
            }
        }
        // Every business is placed or still waits in the queue.
        for (const auto& [id, b] : s.economy.businesses) {
            const bool waiting = std::find(s.economy.site_queue.begin(), s.economy.site_queue.end(), id) !=
                                 s.economy.site_queue.end();
            if (!b.parcel && !waiting) result.faults[i] += fmt::format("{} neither placed nor queued\n", id);
        }
    }
    return result;
}

TEST(LayoutRun, TwentyYearsOfSixTownsStaySoundAndMatchOnAnyThreadCount) {
    const RunResult one = run(1, true);
    for (std::size_t i = 0; i < one.faults.size(); ++i) EXPECT_EQ(one.faults[i], "") << "settlement " << i;
    EXPECT_GT(one.placed, 2000u * kDays / (20 * 365));
    // Water and unbuildable land lie within the towns' reach, so the ground
    // check has something to catch.
    EXPECT_GT(one.refused_nearby, 0u);
    // The plans' hash shows at a glance whether a change to placement kept its results.
    std::uint32_t plan_hash = 2166136261u;
    for (const std::string& l : one.layouts) {
        for (const char c : l) plan_hash = (plan_hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    }
    fmt::print("{} days: placed {} queued {} failed placements {} refused tiles nearby {} plan hash {:08x}\n", kDays,
               one.placed, one.queued, one.errors, one.refused_nearby, plan_hash);
    for (const int threads : {2, 8}) {
        const RunResult other = run(threads, false);
        ASSERT_EQ(other.layouts.size(), one.layouts.size());
        for (std::size_t i = 0; i < one.layouts.size(); ++i) EXPECT_TRUE(other.layouts[i] == one.layouts[i]) << threads << " " << i;
        EXPECT_EQ(other.queues, one.queues) << threads;
        EXPECT_EQ(other.errors, one.errors) << threads;
        EXPECT_EQ(other.placed, one.placed);
    }
}

}  // namespace
}  // namespace halvane::city_layout
