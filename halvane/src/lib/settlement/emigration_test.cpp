/*
 * Runs the three bulk changes on small towns and checks both the returned summary and what is left
 * in the settlement. Towns come from lists of ages, and ids count up from 0 in creation order, so
 * the expected ids can be read off those lists. Extra households appear in several tests because
 * at most half of a town may leave.
 */
#include "halvane/src/lib/settlement/emigration.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

constexpr std::uint16_t kYear = 365;

// Built once and shared by the tests. Kind 1, which the hand-made businesses below use, is the
// shop.
const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds() {
    static const auto k = testing::kinds_of({testing::residential_kind("house", 8), testing::residential_kind("shop", 0)});
    return *k;
}

// Households of the given member ages (ids 0, 1, ...), citizens numbered in order.
Settlement town(const std::vector<std::vector<std::uint16_t>>& households) {
    Settlement s;
    s.id = SettlementId{2};
    for (const auto& ages : households) {
        const HouseholdId h = create_household(s.population);
        // Sex goes by position: members 0, 2 and so on are men, members 1, 3 and so on are women.
        for (std::size_t i = 0; i < ages.size(); ++i) {
            (void)create_citizen_in_household(s.population, h, ages[i], static_cast<std::uint8_t>(i % 2));
        }
    }
    // Building the town sets this flag, so it is cleared to let a test see whether the call under
    // test sets it.
    s.population.changed = false;
    return s;
}

TEST(EmigrableHouseholdCount, HalfTheHouseholdsAtMost) {
    struct Case { std::size_t households, with_adults; std::uint64_t want; };
    // Ten households with three adults among them are limited by the adults, ten with ten by the
    // half, and three round down to one. Age 9000 is an adult, age 100 is not.
    for (const Case c : {Case{10, 3, 3}, Case{10, 10, 5}, Case{3, 3, 1}, Case{0, 0, 0}}) {
        std::vector<std::vector<std::uint16_t>> h;
        for (std::size_t i = 0; i < c.households; ++i) h.push_back({static_cast<std::uint16_t>(i < c.with_adults ? 9000 : 100)});
        EXPECT_EQ(emigrable_household_count(town(h)), c.want) << c.households << " " << c.with_adults;
    }
}

TEST(EmigrateHouseholds, AdultMissingFromCitizensDoesNotCount) {
    Settlement s = town({{9000}, {9000}, {9000}, {9000}});
    s.population.citizens.erase(CitizenId{0});  // household 0 still lists it
    // Three households still have an adult, but half of four is the limit. After the next erase
    // just two have one, so both limits give 2.
    EXPECT_EQ(emigrable_household_count(s), 2u);
    s.population.citizens.erase(CitizenId{1});
    EXPECT_EQ(emigrable_household_count(s), 2u);
    // Five are asked for and two go. Households 0 and 1 are no candidates without a living adult,
    // so they must remain.
    const EmigrantParty party = emigrate_households(s, 5, false, kinds());
    EXPECT_EQ(party.households.size(), 2u);
    EXPECT_TRUE(s.population.households.contains(HouseholdId{0}));
    EXPECT_TRUE(s.population.households.contains(HouseholdId{1}));
}

TEST(EmigrateHouseholds, PoorestAndHungriestFirstOrYoungest) {
    // A: balance 100, hunger 5 (key 50); B: balance 60, no hunger (key 60);
    // C: rich. Youngest adults: A 8000, B 6570, C 7000.
    const auto make = [] {
        // Six households let three leave, so the request for two is what limits the party.
        Settlement s = town({{8000}, {6570, 100}, {7000}, {9000}, {9000}, {9000}});
        s.economy.accounts.balances[household_owner(HouseholdId{0})] = 100;
        s.economy.accounts.balances[household_owner(HouseholdId{1})] = 60;
        for (std::uint16_t h = 2; h < 6; ++h) s.economy.accounts.balances[household_owner(HouseholdId{h})] = 500;
        s.economy.hunger[HouseholdId{0}] = 5.0f;
        return s;
    };
    {
        Settlement s = make();
        const EmigrantParty party = emigrate_households(s, 2, false, kinds());
        ASSERT_EQ(party.households.size(), 2u);
        EXPECT_EQ(party.households[0].adults, (std::vector<Settler>{{0, 8000}}));
        EXPECT_EQ(party.households[1].adults, (std::vector<Settler>{{0, 6570}}));
        EXPECT_EQ(party.households[1].dependants, (std::vector<Settler>{{1, 100}}));
        // The balances of A and B, 100 + 60. Hunger changes the order but not the money taken
        // along.
        EXPECT_EQ(party.money, 160);
    }
    {
        Settlement s = make();
        // Balances no longer matter: B at 6570 and C at 7000 go before A at 8000, taking 60 + 500.
        const EmigrantParty party = emigrate_households(s, 2, true, kinds());
        ASSERT_EQ(party.households.size(), 2u);
        EXPECT_EQ(party.households[0].adults, (std::vector<Settler>{{0, 6570}}));
        EXPECT_EQ(party.households[1].adults, (std::vector<Settler>{{0, 7000}}));
        EXPECT_EQ(party.money, 560);
    }
}

// The heads a household takes to the colony: its couple, else its oldest
// man and oldest woman, else its two oldest adults; oldest first, the rest
// (children and further adults) oldest first after them.
TEST(EmigrateHouseholds, HeadsAreTheCoupleElseAManAndAWoman) {
    struct Member { std::uint16_t age; std::uint8_t female; };
    struct Case {
        const char* name;
        std::vector<Member> members;
        // These positions refer to the list above as written, which need not be oldest first.
        std::vector<std::pair<std::size_t, std::size_t>> married;  // member positions
        std::vector<Settler> adults, dependants;
    };
    // A const local keeps products such as 70 * y constant expressions, which the braces below may
    // narrow to 16 bits.
    const std::uint16_t y = kYear;
    // In the first case the grandmother is the oldest but has no spouse, so the search passes her
    // and finds the couple. In the fourth, the husband of 16 is not an adult, so that marriage is
    // ignored; no adult man remains, and the two women head the household.
    const Case cases[] = {
        {"a couple beside a widowed grandmother",
         {{70 * y, 1}, {45 * y, 0}, {43 * y, 1}, {10 * y, 0}}, {{1, 2}},
         {{0, 45 * y}, {1, 43 * y}}, {{1, 70 * y}, {0, 10 * y}}},
        {"the younger of two couples is not taken",
         {{60 * y, 0}, {58 * y, 1}, {30 * y, 1}, {31 * y, 0}}, {{0, 1}, {2, 3}},
         {{0, 60 * y}, {1, 58 * y}}, {{0, 31 * y}, {1, 30 * y}}},
        {"no couple: the oldest man and the oldest woman",
         {{40 * y, 1}, {35 * y, 1}, {20 * y, 0}, {5 * y, 0}}, {},
         {{1, 40 * y}, {0, 20 * y}}, {{1, 35 * y}, {0, 5 * y}}},
        {"a married child does not make a couple", {{40 * y, 1}, {16 * y, 0}, {38 * y, 1}}, {{0, 1}},
         {{1, 40 * y}, {1, 38 * y}}, {{0, 16 * y}}},
        {"women only: the two oldest", {{40 * y, 1}, {35 * y, 1}, {3 * y, 0}}, {},
         {{1, 40 * y}, {1, 35 * y}}, {{0, 3 * y}}},
        {"one adult", {{30 * y, 0}, {3 * y, 1}}, {}, {{0, 30 * y}}, {{1, 3 * y}}},
    };
    for (const Case& c : cases) {
        Settlement s;
        const HouseholdId h = create_household(s.population);
        std::vector<CitizenId> ids;
        for (const Member& m : c.members) ids.push_back(*create_citizen_in_household(s.population, h, m.age, m.female));
        for (const auto& [a, b] : c.married) {
            // The link is set on both partners, so it is found from whichever of them comes first
            // in age order.
            s.population.citizens.at(ids[a]).spouse = ids[b];
            s.population.citizens.at(ids[b]).spouse = ids[a];
        }
        (void)create_household(s.population);  // half the households may leave
        const EmigrantParty party = emigrate_households(s, 1, false, kinds());
        ASSERT_EQ(party.households.size(), 1u) << c.name;
        EXPECT_EQ(party.households[0].adults, c.adults) << c.name;
        EXPECT_EQ(party.households[0].dependants, c.dependants) << c.name;
    }
}

TEST(EmigrateHouseholds, TheLeavingHouseholdTakesItsMoneyAndLeavesNoTrace) {
    // Citizens 0 to 3 are a man of 20, a woman of 35, a boy of 5 and a woman of 40. The woman of
    // 35 is older than the man, yet she becomes a dependant because the oldest woman already fills
    // that place.
    Settlement s = town({{20 * kYear, 35 * kYear, 5 * kYear, 40 * kYear}, {9000}});
    s.culture.values.openness = 0.7f;
    s.economy.accounts.balances[household_owner(HouseholdId{0})] = 40;
    s.economy.accounts.income[household_owner(HouseholdId{0})] = 7;
    // The larger balance keeps household 1 behind household 0 in the ranking, and two households
    // allow one to leave.
    s.economy.accounts.balances[household_owner(HouseholdId{1})] = 1000;
    Business job;
    job.id = BusinessId{3};
    job.kind = 1;
    // Employment is held in two places, the business's workers and the jobs map, and the departure
    // must clear both.
    job.workers = {CitizenId{1}};
    s.economy.businesses.emplace(job.id, job);
    s.economy.jobs[CitizenId{1}] = BusinessId{3};

    const EmigrantParty party = emigrate_households(s, 1, false, kinds());
    ASSERT_EQ(party.households.size(), 1u);
    // Members are ordered oldest first; female alternates with the joining
    // order. No couple: the oldest woman and the oldest man head it.
    EXPECT_EQ(party.households[0].adults, (std::vector<Settler>{{1, 40 * kYear}, {0, 20 * kYear}}));
    EXPECT_EQ(party.households[0].dependants, (std::vector<Settler>{{1, 35 * kYear}, {0, 5 * kYear}}));
    EXPECT_EQ(party.money, 40);
    EXPECT_EQ(party.culture, s.culture);
    EXPECT_FALSE(s.economy.accounts.balances.contains(household_owner(HouseholdId{0})));
    EXPECT_FALSE(s.economy.accounts.income.contains(household_owner(HouseholdId{0})));
    EXPECT_FALSE(s.population.households.contains(HouseholdId{0}));
    EXPECT_EQ(s.population.citizens.size(), 1u);
    EXPECT_TRUE(s.economy.jobs.empty());
    EXPECT_TRUE(s.economy.businesses.at(BusinessId{3}).workers.empty());
    EXPECT_TRUE(s.population.dissolved_households.empty());  // purged
}

TEST(EmigrateHouseholds, NothingToSend) {
    Settlement s = town({{9000}, {9000}});
    s.culture.values.tradition = 0.3f;
    // A party of nobody still carries the settlement's culture.
    const EmigrantParty party = emigrate_households(s, 0, true, kinds());
    EXPECT_TRUE(party.households.empty());
    EXPECT_EQ(party.money, 0);
    EXPECT_EQ(party.culture, s.culture);
    EXPECT_EQ(s.population.citizens.size(), 2u);
}

TEST(RemoveCasualties, LowestNumberedAdultsAndAtMostTwoRuins) {
    // Citizens 0, 2, 4 and 5 are adults, so three casualties take 0, 2 and 4 and leave the two
    // children and citizen 5.
    Settlement s = town({{9000, 100, 9000}, {200, 9000, 9000}});
    const auto add = [&](std::uint16_t id, bool ruined, bool building) {
        Business b;
        b.id = BusinessId{id};
        b.kind = 1;
        b.ruined = ruined;
        if (building) b.construction = ConstructionState{{{0, 1.0f}}, 0.0f, 5.0f};
        s.economy.businesses.emplace(b.id, b);
    };
    add(1, true, false);   // already damaged
    add(2, false, true);   // under construction
    add(3, false, false);
    add(4, false, false);
    add(5, false, false);
    s.displaced = 1;

    // Five ruins are asked for, but two is the limit. Businesses 1 and 2 are not operating, so 3
    // and 4 are hit and 5 is spared.
    const Casualties got = remove_casualties(s, 3, 5, kinds());
    EXPECT_EQ(got, (Casualties{3, 2}));
    std::vector<CitizenId> left;
    for (const auto& [id, c] : s.population.citizens) left.push_back(id);
    EXPECT_EQ(left, (std::vector<CitizenId>{CitizenId{1}, CitizenId{3}, CitizenId{5}}));
    // A reference, so the checks after the second call see the businesses as they are by then.
    const auto& b = s.economy.businesses;
    for (const std::uint16_t id : {3, 4}) {
        EXPECT_TRUE(b.at(BusinessId{id}).ruined) << id;
        EXPECT_EQ(b.at(BusinessId{id}).construction, (ConstructionState{{}, 0.0f, 20.0f})) << id;
    }
    EXPECT_FALSE(b.at(BusinessId{5}).ruined);
    EXPECT_FALSE(b.at(BusinessId{2}).ruined);
    // One displaced before, plus 4 for each of two ruins.
    EXPECT_EQ(s.displaced, 9u);

    // More casualties than adults; one ruin asked for.
    const Casualties rest = remove_casualties(s, 100, 1, kinds());
    // Citizen 5 is the last adult and business 5 the last one operating, so both counts stop at 1.
    EXPECT_EQ(rest, (Casualties{1, 1}));
    EXPECT_EQ(s.population.citizens.size(), 2u);
    EXPECT_TRUE(b.at(BusinessId{5}).ruined);

    s.displaced = 0xFFFFFFFEu;
    const Casualties none = remove_casualties(s, 0, 2, kinds());
    EXPECT_EQ(none, (Casualties{0, 0}));  // nothing operational is left
    // With no ruin nothing is added, and a value just under the maximum stays as it is.
    EXPECT_EQ(s.displaced, 0xFFFFFFFEu);
}

TEST(RemoveCasualties, DisplacedSaturates) {
    Settlement s = town({{9000}});
    Business b;
    b.id = BusinessId{1};
    s.economy.businesses.emplace(b.id, b);
    // Two below the maximum, so the 4 people displaced by one ruin would overflow 32 bits.
    s.displaced = 0xFFFFFFFDu;
    EXPECT_EQ(remove_casualties(s, 0, 1, kinds()), (Casualties{0, 1}));
    EXPECT_EQ(s.displaced, 0xFFFFFFFFu);
}

TEST(SettleNewcomers, AdultsInNewHouseholdsBlendTheCulture) {
    struct Case { std::size_t citizens; std::uint32_t n; float w; };
    // The weights are 3 / 100, then 30 / 50 held to 0.15, then 1 / 1 held to 0.15 in a town that
    // was empty.
    for (const Case c : {Case{97, 3, 0.03f}, Case{20, 30, 0.15f}, Case{0, 1, 0.15f}}) {
        std::vector<std::vector<std::uint16_t>> h;
        if (c.citizens) h.push_back(std::vector<std::uint16_t>(c.citizens, 9000));
        Settlement s = town(h);
        s.culture.values = {0.2f, 0.4f, 0.5f, 0.6f, 0.8f, 0.1f, 0.3f, 0.9f, 0.2f, 0.7f};
        s.culture.government.centralization = 0.3f;
        derive_settlement_policies(s);
        pellmark::Culture arriving;
        // The arriving values lie at 0 or 1, away from the town's own, so a blend of a wrong field
        // would show up.
        arriving.values = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        arriving.government.centralization = 1.0f;
        const pellmark::Culture before = s.culture;
        const std::size_t households_before = s.population.households.size();

        settle_newcomers(s, c.n, arriving);

        EXPECT_EQ(s.population.citizens.size(), c.citizens + c.n);
        EXPECT_EQ(s.population.households.size(), households_before + c.n);
        EXPECT_TRUE(s.population.changed);
        std::uint32_t i = 0;
        for (const auto& [id, citizen] : s.population.citizens) {
            // Ids count up from 0, so those below the old headcount are the earlier residents.
            if (id.value < c.citizens) continue;
            EXPECT_EQ(citizen.age_days, 7300);
            EXPECT_EQ(citizen.female, i % 2 == 0 ? 1 : 0);
            EXPECT_FALSE(citizen.spouse || citizen.parent_a || citizen.parent_b);
            EXPECT_EQ(s.population.households.at(citizen.household).members, std::vector<CitizenId>{id});
            ++i;
        }
        const auto& v = s.culture.values;
        EXPECT_FLOAT_EQ(v.collectivism, (1.0f - c.w) * 0.4f + c.w * 1.0f) << c.n;
        EXPECT_FLOAT_EQ(v.tradition, (1.0f - c.w) * 0.6f) << c.n;
        EXPECT_FLOAT_EQ(v.openness, (1.0f - c.w) * 0.8f) << c.n;
        // Putting the three blended values back must give the old culture exactly, which proves
        // that the other values and centralization were left alone.
        pellmark::Culture unchanged = s.culture;
        unchanged.values.collectivism = before.values.collectivism;
        unchanged.values.tradition = before.values.tradition;
        unchanged.values.openness = before.values.openness;
        EXPECT_EQ(unchanged, before);

        // Deriving again on a copy must change nothing, which shows that the policies were derived
        // after the blend and not before it.
        Settlement derived = s;
        derive_settlement_policies(derived);
        EXPECT_EQ(s.institutions, derived.institutions);
        EXPECT_EQ(s.colonisation, derived.colonisation);
    }
}

}  // namespace
}  // namespace halvane
