#include "halvane/src/lib/systems/employment.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

pellmark::BusinessKindDef kind(std::string id, bool essential, std::uint16_t max_workers, std::uint8_t priority,
                               std::optional<std::uint8_t> employment_priority = std::nullopt,
                               std::optional<std::string> output = std::nullopt, float per_worker = 0.0f) {
    pellmark::BusinessKindDef k;
    k.id = std::move(id);
    k.essential = essential;
    k.max_workers = max_workers;
    k.priority = priority;
    k.employment_priority = employment_priority;
    k.output_good = std::move(output);
    k.output_per_worker = per_worker;
    return k;
}

// `adults` adults then `children` children, one household each.
Population people(std::size_t adults, std::size_t children = 0) {
    Population p;
    for (std::size_t i = 0; i < adults + children; ++i) {
        const HouseholdId h = create_household(p);
        (void)create_citizen_in_household(p, h, i < adults ? 7000 : 100, 0);
    }
    return p;
}

Business& add(SettlementEconomy& e, std::uint16_t id, std::uint64_t kind_index) {
    Business b;
    b.id = BusinessId{id};
    b.kind = kind_index;
    b.owner = government_owner(SettlementId{0});
    return e.businesses.emplace(b.id, b).first->second;
}

// Puts citizens [first, first + n) to work at the business.
void staff(SettlementEconomy& e, std::uint16_t business, std::uint16_t first, std::uint16_t n) {
    for (std::uint16_t c = first; c < first + n; ++c) hire(e, CitizenId{c}, BusinessId{business});
}

std::vector<std::size_t> counts(const SettlementEconomy& e) {
    std::vector<std::size_t> out;
    for (const auto& [id, b] : e.businesses) out.push_back(b.workers.size());
    return out;
}

// The essential businesses are staffed up to the labour target and the
// rest go elsewhere: ceil(citizens * 0.25 * 1.9), at least one per
// operating essential business that can employ, at most the adults.
TEST(Employment, EssentialBusinessesAreStaffedUpToTheLabourTarget) {
    struct Case {
        std::size_t adults, children, essential_businesses;
        std::uint64_t want;
    };
    const Case cases[] = {{100, 0, 1, 48}, {60, 40, 3, 48}, {20, 80, 1, 20}, {4, 0, 6, 4}, {10, 0, 7, 7}, {0, 0, 2, 0}};
    const auto kinds = testing::kinds_of(
        {kind("farm", true, 100, 1), kind("shed", true, 0, 1), kind("inn", false, 1000, 1)});
    for (const auto& c : cases) {
        SettlementEconomy e;
        for (std::uint16_t i = 0; i < c.essential_businesses; ++i) add(e, i, 0);
        add(e, 98, 2);
        add(e, 99, 1);  // essential but cannot employ anyone
        EmploymentState state;
        run_employment(state, e, people(c.adults, c.children), *kinds);
        std::uint64_t essential = 0;
        for (const auto& [id, b] : e.businesses) essential += b.kind == 0 ? b.workers.size() : 0;
        EXPECT_EQ(essential, c.want) << c.adults << "+" << c.children;
        EXPECT_EQ(e.jobs.size(), c.adults) << c.adults << "+" << c.children;
    }
}

TEST(Employment, HiresInEmploymentOrderOneSeekerPerBusinessPerSweep) {
    // Kind 0: essential; kind 1 and 2 differ only by their employment priority,
    // which falls back to the plain priority: 3 (kind 1) comes before 4 (kind 2).
    const auto kinds = testing::kinds_of(
        {kind("farm", true, 2, 5), kind("inn", false, 3, 3), kind("shop", false, 3, 1, std::uint8_t{4})});
    SettlementEconomy e;
    add(e, 0, 2);
    add(e, 1, 1);
    add(e, 2, 0);
    EmploymentState state;
    platform::log::Capture capture;
    const Population p = people(5, 2);
    run_employment(state, e, p, *kinds);
    EXPECT_EQ(state.hiring_order, (std::vector<BusinessId>{BusinessId{2}, BusinessId{1}, BusinessId{0}}));
    // Target min(5, ceil(7 * 0.475) = 4) for the farm, which holds only 2.
    EXPECT_EQ(e.businesses.at(BusinessId{2}).workers, (std::vector<CitizenId>{CitizenId{0}, CitizenId{1}}));
    EXPECT_EQ(e.businesses.at(BusinessId{1}).workers, (std::vector<CitizenId>{CitizenId{2}, CitizenId{4}}));
    EXPECT_EQ(e.businesses.at(BusinessId{0}).workers, (std::vector<CitizenId>{CitizenId{3}}));
    EXPECT_EQ(e.jobs.size(), 5u);
    const auto hired = capture.with_message("hired");
    ASSERT_EQ(hired.size(), 5u);
    EXPECT_EQ(hired[0].level, platform::log::Level::Debug);
    EXPECT_EQ(hired[0].target, "halvane::lib::systems::employment");
    EXPECT_EQ(hired[2].field("business")->text(), "1");
    EXPECT_EQ(hired[2].field("citizen")->text(), "2");
    // The seekers ran out while the shop had room: no fingerprint yet. The
    // next run finds every adult employed and keeps its fingerprint; the
    // run after that is skipped.
    EXPECT_FALSE(state.employment_fingerprint);
    const SettlementEconomy before = e;
    run_employment(state, e, p, *kinds);
    EXPECT_EQ(e, before);
    ASSERT_TRUE(state.employment_fingerprint);
    EXPECT_EQ(*state.employment_fingerprint, (EmploymentFingerprint{7, 5, 0 + 1 + 2 + 3 + 4, 3, 3, 5}));
    const EmploymentState kept = state;
    run_employment(state, e, p, *kinds);
    EXPECT_EQ(e, before);
    EXPECT_EQ(state, kept);
    EXPECT_EQ(capture.with_message("hired").size(), 5u);
}

TEST(Employment, EvensOutStaffWithinAClass) {
    const auto kinds = testing::kinds_of({kind("farm", true, 10, 1)});
    for (const auto& [a, b, want_a, want_b] : {std::tuple{6u, 3u, 5u, 4u}, std::tuple{5u, 4u, 5u, 4u}}) {
        SettlementEconomy e;
        add(e, 0, 0);
        add(e, 1, 0);
        staff(e, 0, 0, static_cast<std::uint16_t>(a));
        staff(e, 1, 20, static_cast<std::uint16_t>(b));
        Population p = people(40);
        EmploymentState state;
        platform::log::Capture capture;
        // Everyone else is a child, so nobody is hired and the target is met.
        for (auto& [id, c] : p.citizens) {
            if (!e.jobs.contains(id)) c.age_days = 10;
        }
        run_employment(state, e, p, *kinds);
        EXPECT_EQ(counts(e), (std::vector<std::size_t>{want_a, want_b})) << a << "," << b;
        const auto moves = capture.with_message("changed jobs");
        EXPECT_EQ(moves.size(), a - want_a);
        if (!moves.empty()) {
            EXPECT_EQ(moves[0].field("from")->text(), "0");
            EXPECT_EQ(moves[0].field("to")->text(), "1");
            EXPECT_EQ(moves[0].field("citizen")->text(), "5");
            EXPECT_EQ(e.jobs.at(CitizenId{5}), BusinessId{1});
        }
    }
}

TEST(Employment, EssentialBusinessesFillFromOthersAndKeepOneWorkerWhenReleasing) {
    const auto kinds = testing::kinds_of({kind("farm", true, 10, 1), kind("inn", false, 10, 2)});
    {
        // 10 citizens: target ceil(4.75) = 5; the farm has 1, the inn 6.
        SettlementEconomy e;
        add(e, 0, 0);
        add(e, 1, 1);
        staff(e, 0, 0, 1);
        staff(e, 1, 1, 6);
        Population p = people(7, 3);
        EmploymentState state;
        run_employment(state, e, p, *kinds);
        EXPECT_EQ(counts(e), (std::vector<std::size_t>{5, 2}));
    }
    {
        // Target 3 but the farms hold 4 + 1: only the one with two or more gives.
        SettlementEconomy e;
        add(e, 0, 0);
        add(e, 1, 0);
        add(e, 2, 1);
        staff(e, 0, 0, 4);
        staff(e, 1, 4, 1);
        Population p = people(5, 1);
        EmploymentState state;
        run_employment(state, e, p, *kinds);
        EXPECT_EQ(counts(e), (std::vector<std::size_t>{2, 1, 2}));
    }
}

TEST(Employment, FoodSafeguardMovesWorkersToTheBestFoodProducer) {
    // 8 citizens need 8 * 0.25 * 1.1 = 2.2 food a day; the fields make 1 a
    // worker, the orchard 2.
    const auto kinds = testing::kinds_of({kind("field", true, 10, 1, std::nullopt, "food", 1.0f),
                                          kind("orchard", false, 10, 1, std::nullopt, "food", 2.0f),
                                          kind("inn", false, 10, 2)});
    SettlementEconomy e;
    add(e, 0, 0);
    add(e, 1, 1);
    add(e, 2, 2);
    staff(e, 2, 0, 4);
    Population p = people(4, 4);
    EmploymentState state;
    run_employment(state, e, p, *kinds);
    // The target of 4 first fills the field (4 from the inn); food is then
    // 4 >= 2.2, so nothing more moves.
    EXPECT_EQ(counts(e), (std::vector<std::size_t>{4, 0, 0}));

    SettlementEconomy f;
    add(f, 0, 1);
    add(f, 1, 2);
    staff(f, 1, 0, 3);
    EmploymentState s2;
    run_employment(s2, f, p, *kinds);
    // No essential business: evening out gives the orchard one inn worker,
    // the safeguard one more (2 * 2 >= 2.2), and the orchard, first in the
    // employment order, hires the last adult.
    EXPECT_EQ(counts(f), (std::vector<std::size_t>{3, 1}));
}

TEST(Employment, DepartedCitizensLoseTheirPlaceAndTheirIdInheritsNothing) {
    const auto kinds = testing::kinds_of({kind("farm", true, 2, 1)});
    SettlementEconomy e;
    add(e, 0, 0);
    Population p = people(3, 3);
    EmploymentState state;
    run_employment(state, e, p, *kinds);
    ASSERT_EQ(e.businesses.at(BusinessId{0}).workers, (std::vector<CitizenId>{CitizenId{0}, CitizenId{1}}));

    // Citizen 0 dies; citizen 2 takes the free place.
    ASSERT_TRUE(remove_citizen(p, CitizenId{0}));
    run_employment(state, e, p, *kinds);
    EXPECT_EQ(e.businesses.at(BusinessId{0}).workers, (std::vector<CitizenId>{CitizenId{1}, CitizenId{2}}));
    EXPECT_FALSE(e.jobs.contains(CitizenId{0}));

    // Citizen 1's household emigrates; a newborn later gets id 1 again and
    // is no worker of the farm.
    ASSERT_TRUE(remove_citizen(p, CitizenId{1}));
    p.next_citizen_id = 1;
    ASSERT_TRUE(create_citizen_in_household(p, HouseholdId{3}, 0, 1));
    run_employment(state, e, p, *kinds);
    EXPECT_EQ(e.businesses.at(BusinessId{0}).workers, (std::vector<CitizenId>{CitizenId{2}}));
    EXPECT_FALSE(e.jobs.contains(CitizenId{1}));
}

TEST(Employment, NoBusinessesOrNoRoomHiresNobody) {
    const auto kinds = testing::kinds_of({kind("farm", true, 1, 1)});
    {
        SettlementEconomy e;
        EmploymentState state;
        run_employment(state, e, people(2), *kinds);
        EXPECT_TRUE(e.jobs.empty());
        EXPECT_FALSE(state.employment_fingerprint);
        run_employment(state, e, people(0, 2), *kinds);
        EXPECT_TRUE(state.employment_fingerprint);  // no adult lacks a job
    }
    {
        SettlementEconomy e;
        add(e, 0, 0);
        staff(e, 0, 0, 1);
        EmploymentState state;
        run_employment(state, e, people(3), *kinds);
        EXPECT_EQ(e.jobs.size(), 1u);
        EXPECT_FALSE(state.employment_fingerprint);
    }
}

TEST(Employment, HiringOrderIsKeptUntilTheBusinessCountsChange) {
    const auto kinds = testing::kinds_of({kind("farm", true, 1, 1), kind("inn", false, 1, 2)});
    SettlementEconomy e;
    add(e, 0, 1);
    add(e, 1, 0);
    EmploymentState state;
    run_employment(state, e, people(1), *kinds);
    EXPECT_EQ(state.hiring_order, (std::vector<BusinessId>{BusinessId{1}, BusinessId{0}}));
    // A business that closes without changing the counts stays in the list
    // (the key still matches) but is no longer in the map.
    e.businesses.erase(BusinessId{1});
    add(e, 7, 0);
    run_employment(state, e, people(2), *kinds);
    EXPECT_EQ(state.hiring_order, (std::vector<BusinessId>{BusinessId{1}, BusinessId{0}}));
    EXPECT_EQ(e.jobs.at(CitizenId{1}), BusinessId{0});
}

TEST(Employment, AfterAFullyEmployedRunEachChangeGivesWhatAFreshRunGives) {
    const auto kinds = testing::kinds_of({kind("farm", true, 2, 1), kind("inn", false, 2, 2)});
    struct Town {
        SettlementEconomy e;
        Population p = people(4, 1);
        EmploymentState state;
    };
    auto town = [&] {
        Town t;
        add(t.e, 0, 0);
        add(t.e, 1, 1);
        add(t.e, 2, 1).construction = ConstructionState{};
        run_employment(t.state, t.e, t.p, *kinds);
        return t;
    };
    ASSERT_TRUE(town().state.employment_fingerprint);  // every adult works
    struct Case {
        const char* change;
        std::function<void(Town&)> apply;
    };
    const Case cases[] = {
        {"nothing", [](Town&) {}},
        {"a business stops operating", [](Town& t) { t.e.businesses.at(BusinessId{1}).ruined = true; }},
        {"a business opens", [](Town& t) { add(t.e, 3, 1); }},
        {"a business is finished", [](Town& t) { t.e.businesses.at(BusinessId{2}).construction.reset(); }},
        {"a child comes of age", [](Town& t) { t.p.citizens.at(CitizenId{4}).age_days = kAdultAgeDays; }},
        {"a worker departs", [](Town& t) { ASSERT_TRUE(remove_citizen(t.p, CitizenId{0})); }},
        {"a job ends elsewhere", [](Town& t) { end_employment(t.e, CitizenId{1}); }},
        {"a newcomer arrives", [](Town& t) {
             (void)create_citizen_in_household(t.p, HouseholdId{0}, 7000, 1);
         }},
    };
    for (const Case& c : cases) {
        Town kept = town();
        c.apply(kept);
        Town fresh = kept;
        fresh.state = EmploymentState{};
        run_employment(kept.state, kept.e, kept.p, *kinds);
        run_employment(fresh.state, fresh.e, fresh.p, *kinds);
        EXPECT_EQ(kept.e.jobs, fresh.e.jobs) << c.change;
        for (const auto& [id, b] : fresh.e.businesses) {
            EXPECT_EQ(kept.e.businesses.at(id).workers, b.workers) << c.change << " " << id.value;
        }
    }
}

TEST(Employment, DwellingsBetweenWorkplacesChangeNoChoice) {
    // Kinds: 0 farm (essential), 1 inn, 2 field (essential food), 3 cottage
    // (takes no workers). Each case runs with its workplaces at ids 0, 2, 4..
    // alone, then with a cottage after each; the workplaces end the same.
    const auto kinds = testing::kinds_of({kind("farm", true, 10, 1), kind("inn", false, 10, 2),
                                          kind("field", true, 10, 1, std::nullopt, "food", 1.0f),
                                          kind("cottage", false, 0, 0)});
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint16_t>> workplaces;  // kind, workers
        std::size_t adults;
        std::size_t children;
    };
    const std::vector<Case> cases{
        {"essential fill from others", {{0, 1}, {1, 6}}, 7, 3},
        {"essential release keeps one", {{0, 4}, {0, 1}, {1, 0}}, 5, 1},
        {"evening out and hiring", {{1, 5}, {1, 0}, {1, 1}}, 9, 0},
        {"food safeguard", {{1, 4}, {2, 0}, {1, 0}}, 4, 8},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<CitizenId>> ends[2];
        for (const bool dwellings : {false, true}) {
            SettlementEconomy e;
            std::uint16_t next_citizen = 0;
            for (std::size_t i = 0; i < c.workplaces.size(); ++i) {
                const auto id = static_cast<std::uint16_t>(2 * i);
                add(e, id, c.workplaces[i].first);
                staff(e, id, next_citizen, c.workplaces[i].second);
                next_citizen = static_cast<std::uint16_t>(next_citizen + c.workplaces[i].second);
                if (dwellings) add(e, static_cast<std::uint16_t>(id + 1), 3);
            }
            const Population p = people(c.adults, c.children);
            EmploymentState state;
            run_employment(state, e, p, *kinds);
            for (std::size_t i = 0; i < c.workplaces.size(); ++i) {
                ends[dwellings].push_back(e.businesses.at(BusinessId{static_cast<std::uint16_t>(2 * i)}).workers);
                if (dwellings) {
                    EXPECT_TRUE(e.businesses.at(BusinessId{static_cast<std::uint16_t>(2 * i + 1)}).workers.empty())
                        << c.what;
                }
            }
        }
        EXPECT_EQ(ends[0], ends[1]) << c.what;
    }
}

TEST(Employment, ABigTownSortsOutItsJobsTheSameWithOrWithoutAStaleFingerprint) {
    // Adults with ids past a thousand; jobs held by departed citizens among
    // them and past the last citizen's id.
    const auto kinds = testing::kinds_of({kind("farm", true, 1200, 1), kind("inn", false, 1200, 2)});
    SettlementEconomy e;
    add(e, 0, 0);
    add(e, 1, 1);
    staff(e, 0, 0, 1000);
    staff(e, 1, 1000, 1400);
    Population p = people(2500);
    ASSERT_TRUE(remove_citizen(p, CitizenId{1500}));
    for (std::uint16_t c = 2048; c < 2500; ++c) ASSERT_TRUE(remove_citizen(p, CitizenId{c}));

    SettlementEconomy in_spans = e;
    EmploymentState fresh;
    run_employment(fresh, in_spans, p, *kinds);
    // A kept fingerprint that no longer matches makes the run walk the jobs at once.
    SettlementEconomy at_once = e;
    EmploymentState stale;
    stale.employment_fingerprint = EmploymentFingerprint{};
    run_employment(stale, at_once, p, *kinds);

    EXPECT_EQ(in_spans.jobs, at_once.jobs);
    for (const auto& [id, b] : at_once.businesses) EXPECT_EQ(in_spans.businesses.at(id).workers, b.workers) << id.value;
    EXPECT_FALSE(in_spans.jobs.contains(CitizenId{1500}));
    EXPECT_FALSE(in_spans.jobs.contains(CitizenId{2100}));
    EXPECT_TRUE(in_spans.jobs.contains(CitizenId{2047}));
}

}  // namespace
}  // namespace halvane
