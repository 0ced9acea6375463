// Years of founded settlements with the whole day update, demography
// included: the population's invariants, the money audit and the town
// plans' invariants after every day, the same bits on 1 and 8 threads, and a
// census every five years.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/testing/economy_fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/population_invariants.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/pool.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kYear = 365;

// Six founded towns with a small economy and six cottages each.
HalvaneEngine towns() { return testing::founded_engine_with_economy(6, 7, 6); }

std::string census(const HalvaneEngine& e) {
    std::string out = fmt::format("year {}:", e.day / kYear);
    for (const Settlement& s : e.settlements) {
        std::size_t hungry = 0;
        for (const auto& [h, days] : s.economy.hunger) hungry += days > 0.0f;
        std::map<std::string, int> kinds;
        for (const auto& [id, b] : s.economy.businesses) ++kinds[(*e.business_kinds)[b.kind].id];
        std::string built;
        for (const auto& [kind, n] : kinds) built += fmt::format(" {}={}", kind, n);
        out += fmt::format("\n  settlement {}: {} people, {} households, {} hungry, money {};{}", s.id.value,
                           s.population.citizens.size(), s.population.households.size(), hungry,
                           testing::money_in(s), built);
    }
    return out;
}

// Steps day by day, checking after each; the first faults end the run.
std::vector<std::string> step_checked(HalvaneEngine& e, std::uint64_t days) {
    std::vector<std::string> faults;
    for (std::uint64_t i = 0; i < days && faults.empty(); ++i) {
        std::vector<std::int64_t> before;
        for (const Settlement& s : e.settlements) before.push_back(testing::money_in(s));
        const std::uint64_t day = e.day;
        step_days(e, 1);
        for (std::size_t k = 0; k < before.size(); ++k) {
            const Settlement& s = e.settlements[k];
            if (auto fault = testing::audit_money(s, before[k], day); !fault.empty()) faults.push_back(fault);
            if (auto fault = testing::population_faults(s, *e.business_kinds); !fault.empty()) {
                faults.push_back(fmt::format("day {}: {}", day, fault));
            }
        }
    }
    return faults;
}

// Years of the soak run: TARNHOLLOW_SOAK_YEARS, else 20.
std::uint64_t soak_years() {
    const char* text = std::getenv("TARNHOLLOW_SOAK_YEARS");
    const long years = text ? std::atol(text) : 0;
    return years > 0 ? static_cast<std::uint64_t>(years) : 20;
}

TEST(DemographyRun, TenYearsKeepThePopulationWholeAndTheSameOnOneAndEightThreads) {
    const auto run = [](int threads, bool check) {
        return platform::with_threads(threads, [threads, check] {
            HalvaneEngine e = towns();
            std::uint64_t born = 0, households = 0;
            for (const Settlement& s : e.settlements) households += s.population.households.size();
            if (check) {
                const auto faults = step_checked(e, 10 * kYear);
                EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
            } else {
                step_days(e, 10 * kYear);
            }
            for (const Settlement& s : e.settlements) born += s.population.next_citizen_id;
            std::cout << threads << " threads, " << census(e) << '\n';
            return std::pair{testing::state_hash(testing::dump_engine(e)), std::pair{born, households}};
        });
    };
    const auto one = run(1, true);
    const auto eight = run(8, false);
    EXPECT_EQ(one.first, eight.first);
    EXPECT_EQ(one, eight);
}

// The towns live: people are born, marry and die for decades, and the
// towns neither empty nor swell beyond what their food and houses carry.
TEST(DemographySoak, TownsNeitherDieOutNorExplode) {
    HalvaneEngine e = towns();
    std::size_t founded = 0;
    for (const Settlement& s : e.settlements) founded += s.population.citizens.size();
    std::uint64_t born = 0;
    std::cout << census(e) << '\n';
    for (std::uint64_t year = 0; year < soak_years(); year += 5) {
        const auto faults = step_checked(e, 5 * kYear);
        ASSERT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
        std::cout << census(e) << '\n';
    }
    std::size_t living = 0;
    for (const Settlement& s : e.settlements) {
        living += s.population.citizens.size();
        born += s.population.next_citizen_id;
        EXPECT_LT(s.population.citizens.size(), 400u) << s.id.value;
    }
    // Ids count everyone who ever lived here, the founders included.
    EXPECT_GT(born, founded + founded / 2);
    EXPECT_GT(living, founded / 3);
    EXPECT_LT(living, founded * 4);
}


// The checking build (sanitizers) lives five years of the world, the plain
// build fifty.
#if defined(TARNHOLLOW_SANITIZED)
constexpr std::uint64_t kLivingYears = 5;
#else
constexpr std::uint64_t kLivingYears = 50;
#endif

// Something to tax on a tax day: each household under a head tax, else
// income earned since the last collection by anyone but the government.
bool has_taxable(const Settlement& s) {
    if (s.institutions.tax_base == TaxBase::Head) return !s.population.households.empty();
    const Owner government = government_owner(s.id);
    for (const auto& [owner, amount] : s.economy.accounts.income)
        if (owner != government && amount > 0) return true;
    return false;
}

struct LivingRun {
    std::string hash;
    std::vector<std::string> faults;
    std::vector<std::size_t> founded_people, taxed_days;
    std::size_t tax_days = 0;
    std::map<std::string, int> kinds;  // businesses by kind, all towns
};

// Six towns founded on the generated test world with the shipped
// definitions and nothing given to them: whatever they own they finance.
LivingRun live(int threads, bool check) {
    return platform::with_threads(threads, [check] {
        HalvaneEngine e = testing::founded_engine(6, 1);
        LivingRun run;
        run.taxed_days.assign(e.settlements.size(), 0);
        for (const Settlement& s : e.settlements) run.founded_people.push_back(s.population.citizens.size());
        std::vector<testing::LayoutWatch> layouts;
        if (check) std::cout << census(e) << '\n';
        for (std::uint64_t day = 0; day < kLivingYears * kYear && run.faults.empty(); ++day) {
            const bool tax_day = check && e.day >= kYear && is_due(e.settlements.front().taxation_cadence, e.day);
            std::vector<bool> taxable;
            for (const Settlement& s : e.settlements) taxable.push_back(tax_day && has_taxable(s));
            std::vector<std::int64_t> money_before;
            for (const Settlement& s : e.settlements) money_before.push_back(testing::money_in(s));
            step_days(e, 1);
            for (std::size_t k = 0; check && k < e.settlements.size(); ++k) {
                if (auto f = testing::audit_money(e.settlements[k], money_before[k], e.day - 1); !f.empty()) {
                    run.faults.push_back(f);
                }
            }
            if (tax_day) {
                // The collection itself, or the labour levy outside wage labour.
                ++run.tax_days;
                for (std::size_t k = 0; k < run.taxed_days.size(); ++k) {
                    run.taxed_days[k] += taxable[k] || e.settlements[k].economy.money_flows.labour_levy > 0;
                }
            }
            for (std::size_t k = 0; check && k < e.settlements.size(); ++k) {
                if (auto fault = testing::population_faults(e.settlements[k], *e.business_kinds); !fault.empty()) {
                    run.faults.push_back(fmt::format("day {}: {}", e.day - 1, fault));
                }
                if (layouts.size() <= k) layouts.resize(k + 1);
                if (auto fault = layouts[k].new_faults(e.settlements[k].layout, *e.world); !fault.empty()) {
                    run.faults.push_back(fmt::format("day {}: settlement {} plan: {}", e.day - 1, k, fault));
                }
            }
            if (check && e.day % (5 * kYear) == 0) std::cout << census(e) << '\n';
        }
        for (const Settlement& s : e.settlements)
            for (const auto& [id, b] : s.economy.businesses) ++run.kinds[(*e.business_kinds)[b.kind].id];
        run.hash = testing::state_hash(testing::dump_engine(e));
        if (check) {
            std::size_t width_checks = 0;
            for (const testing::LayoutWatch& w : layouts) width_checks += w.width_checks;
            EXPECT_GT(width_checks, 0u) << "the kept road widths were never compared with fresh ones";
            for (std::size_t k = 0; k < e.settlements.size(); ++k) {
                const Settlement& s = e.settlements[k];
                // War may take most of a town, yet it goes on; none swells past ten times its founders.
                EXPECT_GE(s.population.citizens.size(), 5u) << s.id.value;
                EXPECT_GE(s.population.households.size(), 2u) << s.id.value;
                EXPECT_LT(s.population.citizens.size(), run.founded_people[k] * 12) << s.id.value;
            }
        }
        return run;
    });
}

// The world lives at the defaults: each town finances and builds its own
// businesses, the bank and the grain-to-food chain among them, taxes every
// thirty days, and neither empties nor swells without bound, with the
// population whole, the money accounted for and the plans sound after every
// day and the same bits on 1 and 8 threads.
TEST(LivingWorld, SixFoundedTownsFinanceTaxAndLiveTheSameOnOneAndEightThreads) {
    const LivingRun one = live(1, true);
    ASSERT_TRUE(one.faults.empty()) << fmt::format("{}", fmt::join(one.faults, "\n"));
    for (const char* kind : {"bank", "grain_farm", "windmill", "bakery", "cottage"}) {
        EXPECT_GT(one.kinds.contains(kind) ? one.kinds.at(kind) : 0, 0) << kind;
    }
    for (std::size_t k = 0; k < one.taxed_days.size(); ++k) {
        EXPECT_GE(10 * one.taxed_days[k], 9 * one.tax_days) << "settlement " << k;
    }
    const LivingRun eight = live(8, false);
    EXPECT_EQ(one.hash, eight.hash);
}

}  // namespace
}  // namespace halvane
