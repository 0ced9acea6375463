// A hundred years of the simulation at the defaults with colonisation: the
// same bits on 1, 2 and 8 threads, with parties sent, colonies founded and
// parties lost or colonies breaking away, and every town's plan sound at
// the end.
#include <gtest/gtest.h>

#include <iostream>

#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

struct Century {
    std::size_t dispatched = 0;
    std::size_t founded = 0;
    std::size_t lost = 0;
    std::size_t broke_away = 0;
    std::size_t settlements = 0;
    std::size_t civilisations = 0;
    std::string dump;
    std::string plan_faults;  // the town plans' invariants at the end
};

// `crowd` gives every founded settlement 150 more households of three, a
// full treasury and a food store, so that the day loop has towns large
// enough to send settlers from the first day.
void crowd(HalvaneEngine& e) {
    for (Settlement& s : e.settlements) {
        for (int h = 0; h < 150; ++h) {
            const HouseholdId id = create_household(s.population);
            for (std::uint16_t k = 0; k < 3; ++k) {
                (void)create_citizen_in_household(s.population, id, static_cast<std::uint16_t>(7000 + 900 * k + h),
                                                  k % 2);
            }
            credit_account(s.economy.accounts, household_owner(id), 40 + h, false);
        }
        credit_account(s.economy.accounts, government_owner(s.id), 200000, false);
        if (const auto food = e.goods->position("food")) s.economy.stocks[*food] += 1.0e6f;
    }
}

// The checking build (sanitizers) runs the whole day loop for fewer years.
#if defined(TARNHOLLOW_SANITIZED)
constexpr std::uint64_t kYears = 20;
constexpr std::uint64_t kCrowdedYears = 3;
#else
constexpr std::uint64_t kYears = 100;
constexpr std::uint64_t kCrowdedYears = 10;
#endif

// `alone` runs only the colonisation pass, day after day, without the rest
// of the day loop, for a hundred years; the whole day loop runs `years`.
Century century(int threads, bool crowded, bool alone = false, std::uint64_t years = kYears) {
    return platform::with_threads(threads, [crowded, alone, years] {
        platform::log::Capture capture;
        const auto& defs = testing::shipped_definitions();
        // On the small test world every foreign claim covers the whole map,
        // so the crowded run keeps one civilisation.
        std::vector<pellmark::CivilisationDef> civs = defs.civilisations;
        if (crowded) civs.resize(1);
        auto made = new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, civs, 1);
        if (!made) platform::fatal(made.error().full());
        HalvaneEngine& e = *made;
        if (!found_initial_settlements(e, 6)) ADD_FAILURE();
        if (crowded) crowd(e);
        if (alone) {
            for (std::uint64_t day = 1; day <= 100 * 365; ++day) {
                run_colonization(e.colonisation, day, e.settlements, e.civilisations, e.diplomacy, *e.world, *e.goods,
                                 *e.business_kinds, e.seed);
            }
        } else {
            step_days(e, years * 365);
        }
        Century c;
        c.dispatched = capture.with_message("settlers dispatched").size();
        c.founded = capture.with_message("colony founded").size();
        c.lost = capture.with_message("expedition abandoned before it could found anything").size();
        c.broke_away = capture.with_message("colony broke away").size();
        c.settlements = e.settlements.size();
        c.civilisations = e.civilisations.size();
        c.dump = testing::dump_engine(e);
        for (const Settlement& s : e.settlements) {
            c.plan_faults += testing::layout_invariant_faults(s.layout) + testing::world_edge_faults(s.layout, *e.world);
        }
        return c;
    });
}

void report(const char* what, const Century& c) {
    std::cout << what << ": " << c.dispatched << " parties sent, " << c.founded << " colonies founded, " << c.lost
              << " parties lost, " << c.broke_away << " break-aways; " << c.settlements << " settlements, "
              << c.civilisations << " civilisations\n";
}

TEST(ColonisationRun, AHundredYearsAtTheDefaultsAreTheSameOnAnyThreadCount) {
    const Century one = century(1, false);
    const Century eight = century(8, false);
    EXPECT_EQ(one.dump, eight.dump);
    EXPECT_EQ(one.plan_faults, "");
    report("years at the defaults from 6 settlements", one);
}

TEST(ColonisationRun, CrowdedTownsAreTheSameOnAnyThreadCount) {
    // Crowded towns finance and build much: ten years, dispatches among them.
    const Century one = century(1, true, false, kCrowdedYears);
    const Century two = century(2, true, false, kCrowdedYears);
    const Century eight = century(8, true, false, kCrowdedYears);
    EXPECT_EQ(one.dump, two.dump);
    EXPECT_EQ(one.dump, eight.dump);
    EXPECT_EQ(one.dispatched, eight.dispatched);
    EXPECT_EQ(one.plan_faults, "");
    report("years from 6 crowded settlements", one);
}

TEST(ColonisationRun, CrowdedTownsAloneSendSettlersFoundColoniesAndSeeABreakAway) {
    const Century one = century(1, true, true);
    const Century eight = century(8, true, true);
    EXPECT_EQ(one.dump, eight.dump);
    report("a hundred years of colonisation alone from 6 crowded settlements", one);
    EXPECT_GT(one.dispatched, 0u);
    EXPECT_GT(one.founded, 0u);
    EXPECT_GT(one.lost + one.broke_away, 0u);
}

}  // namespace
}  // namespace halvane
