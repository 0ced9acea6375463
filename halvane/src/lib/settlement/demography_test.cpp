#include "halvane/src/lib/settlement/demography.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

constexpr HouseholdCondition kHousedFed{100, 0.0f, false, true};

TEST(Demography, AgeBandsEndOnWholeYears) {
    const std::pair<std::uint16_t, std::size_t> cases[] = {{0, 0},      {364, 0},    {365, 1},     {1824, 1},
                                                           {1825, 2},   {5474, 2},   {5475, 3},    {10950, 4},
                                                           {36499, 10}, {40149, 11}, {40150, 12}, {65535, 12}};
    for (const auto& [age, band] : cases) EXPECT_EQ(death_band(age), band) << age;
}

TEST(Demography, HungerHazardBySteps) {
    const std::pair<float, double> cases[] = {{0.0f, 0.0},      {13.9f, 0.0},  {14.0f, 0.0005}, {29.9f, 0.0005},
                                              {30.0f, 0.003},   {59.9f, 0.003}, {60.0f, 0.01},  {89.9f, 0.01},
                                              {90.0f, 0.03},    {400.0f, 0.03}, {NAN, 0.03},    {-5.0f, 0.0}};
    for (const auto& [hunger, hazard] : cases) EXPECT_EQ(hunger_hazard(hunger), hazard) << hunger;
}

TEST(Demography, DeathChanceCombinesTheTableWithTheHungerHazard) {
    const DeathTable table = build_death_table();
    struct Case {
        std::uint16_t age;
        HouseholdCondition condition;
        std::uint32_t days;
        double base;    // the table entry
        double hazard;  // the daily hazard after the age factor
    };
    const HouseholdCondition hungry_poor_unhoused{0, 20.0f, true, false};
    const Case cases[] = {
        {9000, kHousedFed, 1, table[3][0], 0.0},
        {9000, hungry_poor_unhoused, 1, table[3][3], 0.0005},
        {1824, hungry_poor_unhoused, 1, table[1][3], 0.0005 * 1.5},   // four years old
        {1825, hungry_poor_unhoused, 1, table[2][3], 0.0005},         // five
        {23725, hungry_poor_unhoused, 1, table[7][3], 0.0005 * 1.5},  // sixty-five
        {23724, hungry_poor_unhoused, 1, table[7][3], 0.0005},
        {9000, HouseholdCondition{0, 20.0f, false, true}, 1, table[3][0], 0.0005},
        {9000, HouseholdCondition{0, 20.0f, true, true}, 1, table[3][1], 0.0005},
        {9000, HouseholdCondition{0, 20.0f, false, false}, 1, table[3][2], 0.0005},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(death_chance(table, c.age, c.condition, c.days), 1.0 - (1.0 - c.base) * (1.0 - c.hazard)) << c.age;
    }
    // A run standing for 30 days raises both to 30 days before combining them.
    const double base30 = 1.0 - std::pow(1.0 - table[3][3], 30.0);
    const double hazard30 = 1.0 - std::pow(1.0 - 0.0005, 30.0);
    EXPECT_EQ(death_chance(table, 9000, hungry_poor_unhoused, 30), 1.0 - (1.0 - base30) * (1.0 - hazard30));
    // Starving infants: the hazard is capped before it is raised.
    const HouseholdCondition starving{0, 200.0f, true, false};
    EXPECT_EQ(death_chance(table, 100, starving, 1), 1.0 - (1.0 - table[0][3]) * (1.0 - 0.045));
    EXPECT_EQ(death_chance(table, 9000, starving, 0), 0.0);
}

// The table a big town reads gives death_chance's value and its trial bound for every age, at
// each hunger step and its edges (NaN and negative too), housed or not,
// poor or not, over one day and over a year.
TEST(Demography, TheTableOfDeathChancesGivesDeathChanceAndItsTrialBoundBitForBit) {
    const DeathTable table = build_death_table();
    const float hungers[] = {-5.0f, 0.0f, 13.9f, 14.0f, 29.9f, 30.0f, 59.9f, 60.0f, 89.9f, 90.0f, 400.0f, NAN};
    // Every seventh day of age, and both sides of every birthday.
    std::vector<std::uint32_t> ages;
    for (std::uint32_t age = 0; age <= 0xFFFF; age += 7) ages.push_back(age);
    for (std::uint32_t year = 365; year <= 0xFFFF; year += 365) ages.insert(ages.end(), {year - 1, year});
    ages.push_back(0xFFFF);
    for (const std::uint32_t days : {1u, 365u}) {
        const DeathChances chances(table, days);
        for (const std::uint32_t age : ages) {
            for (const float hunger : hungers) {
                for (const bool housed : {false, true}) {
                    for (const bool poor : {false, true}) {
                        const HouseholdCondition c{0, hunger, poor, housed};
                        const auto a = static_cast<std::uint16_t>(age);
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(chances.of(a, c)),
                                  std::bit_cast<std::uint64_t>(death_chance(table, a, c, days)))
                            << "age " << age << ", hunger " << hunger << ", housed " << housed << ", poor " << poor
                            << ", " << days << " days";
                        ASSERT_EQ(chances.bound(a, DeathChances::household_row(c)),
                                  trial_bound(death_chance(table, a, c, days)))
                            << "age " << age << ", hunger " << hunger << ", housed " << housed << ", poor " << poor
                            << ", " << days << " days";
                    }
                }
            }
        }
    }
}

TEST(Demography, DeathTableMatchesTheAnnualRates) {
    // The founding table turns annual chances into daily ones.
    const DeathTable table = build_death_table();
    EXPECT_NEAR(1.0 - std::pow(1.0 - table[0][0], 365.0), 0.06, 1e-12);
    EXPECT_NEAR(1.0 - std::pow(1.0 - table[12][3], 365.0), 1.0 - 0.98 * 0.01, 1e-12);
    EXPECT_NEAR(1.0 - std::pow(1.0 - table[8][1], 365.0), 1.0 - 0.988 * 0.9, 1e-12);
}

TEST(Demography, MarriageChanceFallsWithHunger) {
    const double y = 1.0 / 365.0;
    const std::pair<float, double> cases[] = {{0.0f, 0.35}, {30.0f, 0.175}, {51.0f, 0.35 * double(0.15f)},
                                              {600.0f, 0.35 * double(0.15f)}};
    for (const auto& [hardship, annual] : cases) {
        EXPECT_DOUBLE_EQ(marriage_chance(hardship, y), 1.0 - std::pow(1.0 - annual, y)) << hardship;
    }
    EXPECT_DOUBLE_EQ(marriage_chance(0.0f, 1.0), 0.35);
    EXPECT_EQ(marriage_chance(0.0f, 0.0), 0.0);
}

TEST(Demography, FertilityByTheMothersAge) {
    const std::pair<std::uint16_t, float> cases[] = {{6569, 0.0f},   {6570, 0.12f},  {7299, 0.12f}, {7300, 0.22f},
                                                     {9125, 0.24f},  {10950, 0.19f}, {12775, 0.10f}, {14600, 0.03f},
                                                     {16424, 0.03f}, {16425, 0.0f},  {40000, 0.0f}};
    for (const auto& [age, rate] : cases) EXPECT_EQ(fertility_rate(age), rate) << age;
}

TEST(Demography, BirthChanceByWealthHousingAndHunger) {
    Institutions wage;
    wage.labor = LaborRegime::FreeWage;
    wage.market_freedom = 0.5f;
    Institutions corvee = wage;
    corvee.labor = LaborRegime::Corvee;
    Institutions free_of_cost = wage;
    free_of_cost.market_freedom = 0.0f;
    struct Case {
        const char* name;
        Institutions institutions;
        HouseholdCondition household;
        float want_annual;
    };
    const Case cases[] = {
        {"balance 9 of 45", wage, {9, 0.0f, false, true}, 0.22f * 0.2f},
        {"balance 30 of 45", wage, {30, 0.0f, false, true}, 0.22f * (30.0f / 45.0f)},
        {"rich", wage, {400, 0.0f, false, true}, 0.22f},
        {"corvee", corvee, {0, 0.0f, true, true}, 0.22f},
        {"no child cost", free_of_cost, {0, 0.0f, true, true}, 0.22f},
        {"unhoused", wage, {400, 0.0f, false, false}, 0.55f * 0.22f},
        {"hungry", wage, {400, 15.0f, false, true}, 0.22f * 0.5f},
        {"starving", wage, {400, 300.0f, false, true}, 0.22f * 0.05f},
    };
    for (const Case& c : cases) {
        const BirthTerms terms = birth_terms(c.institutions);
        EXPECT_FLOAT_EQ(static_cast<float>(birth_chance(0.22f, c.household, terms, 1.0)), c.want_annual) << c.name;
    }
    EXPECT_EQ(birth_terms(wage).child_cost, 45.0f);
    EXPECT_FALSE(birth_terms(wage).unlimited);
}

TEST(Demography, SexOfNewbornsLeansToTheScarcerSex) {
    EXPECT_DOUBLE_EQ(newborn_boy_chance(6, 4), 0.59);
    EXPECT_DOUBLE_EQ(newborn_boy_chance(5, 5), 0.5);
    EXPECT_DOUBLE_EQ(newborn_boy_chance(3, 0), 0.7);
    EXPECT_DOUBLE_EQ(newborn_boy_chance(0, 3), 0.3);
    EXPECT_DOUBLE_EQ(newborn_boy_chance(0, 0), 0.5);
}

// --- whole runs -----------------------------------------------------------

CitizenId person(Population& p, HouseholdId h, std::uint16_t age, std::uint8_t female,
                 std::optional<CitizenId> a = {}, std::optional<CitizenId> b = {}) {
    const CitizenId id = *create_citizen_in_household(p, h, age, female);
    p.citizens.at(id).parent_a = a;
    p.citizens.at(id).parent_b = b;
    return id;
}

// Household 0: a couple (0, 1) with their grown son 2 and daughter 3;
// household 1: unmarried man 4 and woman 5; household 2: woman 6, past
// child-bearing. Communal labour, no buildings, nobody hungry.
void add_village_people(Population& p) {
    const HouseholdId h0 = create_household(p);
    const HouseholdId h1 = create_household(p);
    const HouseholdId h2 = create_household(p);
    const CitizenId father = person(p, h0, 10000, 0);
    const CitizenId mother = person(p, h0, 9500, 1);
    (void)marry_citizens(p, father, mother);
    person(p, h0, 7000, 0, father, mother);
    person(p, h0, 6800, 1, father, mother);
    person(p, h1, 9000, 0);
    person(p, h1, 8000, 1);
    person(p, h2, 17000, 1);
}

Settlement village(std::uint32_t period) {
    Settlement s;
    s.demography.daily_death_probability = build_death_table();
    s.demography.cadence = SystemCadence{period};
    add_village_people(s.population);
    s.population.changed = false;
    return s;
}

// The village's people over and over, kin kept within each copy: from 1024
// citizens on, a town reads its chances from tables and its death walk
// gathers what the marriages and births read.
Settlement town_of_villages(std::uint32_t period, int copies) {
    Settlement s = village(period);
    for (int i = 1; i < copies; ++i) add_village_people(s.population);
    s.population.changed = false;
    return s;
}

// The outcome of one run, replayed from the written order of the draws on a
// generator of its own. Covers runs in which nobody dies.
struct Replay {
    std::set<CitizenId> dead;
    int kin_rejected = 0;  // pairs whose trial succeeded but who share a parent
    std::vector<std::pair<CitizenId, CitizenId>> marriages;
    std::vector<std::pair<std::pair<CitizenId, CitizenId>, std::uint8_t>> births;  // parents, child's female
};

Replay replay(const Settlement& before, SimRng& rng) {
    const std::uint32_t days = before.demography.cadence.period.value_or(1);
    const double years = days / 365.0;
    IdMap<CitizenId, Citizen> people = before.population.citizens;
    for (auto& [id, c] : people) c.age_days = static_cast<std::uint16_t>(c.age_days + days);
    const HouseholdCondition unhoused{0, 0.0f, false, false};
    Replay r;
    for (const auto& [id, c] : people) {
        if (rng.trial(death_chance(before.demography.daily_death_probability, c.age_days, unhoused, days))) {
            r.dead.insert(id);
        }
    }
    if (!r.dead.empty()) return r;
    std::vector<CitizenId> men, women;
    for (const auto& [id, c] : people) {
        if (!c.spouse && c.age_days >= kAdultAgeDays) (c.female ? women : men).push_back(id);
    }
    rng.stream.shuffle_slice(men);
    rng.stream.shuffle_slice(women);
    for (std::size_t i = 0; i < std::min(men.size(), women.size()); ++i) {
        const bool yes = rng.trial(marriage_chance(0.0f, years));
        const Citizen& m = people.at(men[i]);
        const Citizen& w = people.at(women[i]);
        const bool siblings = m.parent_a && m.parent_a == w.parent_a;
        if (yes && siblings) ++r.kin_rejected;
        if (yes && !siblings) r.marriages.emplace_back(men[i], women[i]);
    }
    for (const auto& [m, w] : r.marriages) {
        people.at(m).spouse = w;
        people.at(w).spouse = m;
    }
    std::uint64_t adult_women = 0, adult_men = 0;
    for (const auto& [id, c] : people) {
        if (c.age_days >= kAdultAgeDays) ++(c.female ? adult_women : adult_men);
    }
    std::vector<std::pair<CitizenId, CitizenId>> accepted;
    for (const auto& [id, c] : people) {
        if (!c.spouse || !(id < *c.spouse) || !people.contains(*c.spouse)) continue;
        const Citizen& mother = c.female ? c : people.at(*c.spouse);
        const float rate = fertility_rate(mother.age_days);
        if (rate == 0.0f) continue;
        if (rng.trial(birth_chance(rate, unhoused, BirthTerms{0.0f, true}, years))) accepted.emplace_back(id, *c.spouse);
    }
    const double boy = newborn_boy_chance(adult_women, adult_men);
    for (const auto& parents : accepted) r.births.push_back({parents, rng.trial(boy) ? std::uint8_t{0} : std::uint8_t{1}});
    return r;
}

TEST(DemographyRun, DrawsComeInTheWrittenOrder) {
    const auto kinds = testing::kinds_of({});
    int deaths = 0, marriages = 0, births = 0, kin_rejected = 0, seeds_checked = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        Settlement s = village(365);
        SimRng rng = sim_rng(seed);
        SimRng mirror = sim_rng(seed);
        const Settlement before = s;
        const Replay want = replay(before, mirror);
        ASSERT_TRUE(run_demography(s, rng, *kinds)) << seed;
        const Population& p = s.population;
        if (!want.dead.empty()) {
            // The death trials come first; what follows depends on who died.
            ++deaths;
            for (const CitizenId id : want.dead) EXPECT_FALSE(p.citizens.contains(id)) << seed;
            EXPECT_GE(p.citizens.size(), before.population.citizens.size() - want.dead.size()) << seed;
            continue;
        }
        ++seeds_checked;
        // Both generators stand at the same place: nothing more, nothing less was drawn.
        EXPECT_EQ(rng.stream.next_u64(), mirror.stream.next_u64()) << seed;
        for (const auto& [m, w] : want.marriages) {
            EXPECT_EQ(p.citizens.at(m).spouse, w) << seed;
            EXPECT_EQ(p.citizens.at(m).household, p.citizens.at(w).household) << seed;
            EXPECT_EQ(p.households.at(p.citizens.at(m).household).members.front(), m) << seed;
        }
        marriages += static_cast<int>(want.marriages.size());
        kin_rejected += want.kin_rejected;
        if (want.kin_rejected > 0) {
            EXPECT_FALSE(p.citizens.at(CitizenId{2}).spouse) << seed;
        }
        ASSERT_EQ(p.citizens.size(), before.population.citizens.size() + want.births.size()) << seed;
        std::uint16_t child = 7;
        for (const auto& [parents, female] : want.births) {
            const Citizen& c = p.citizens.at(CitizenId{child++});
            EXPECT_EQ(c.parent_a, parents.first) << seed;
            EXPECT_EQ(c.parent_b, parents.second) << seed;
            EXPECT_EQ(c.female, female) << seed;
            EXPECT_EQ(c.age_days, 0) << seed;
            EXPECT_EQ(c.household, p.citizens.at(parents.first).household) << seed;
            ++births;
        }
    }
    // The seeds reached every kind of outcome.
    EXPECT_GT(seeds_checked, 150);
    EXPECT_GT(deaths, 0);
    EXPECT_GT(marriages, 50);
    EXPECT_GT(births, 10);
    EXPECT_GT(kin_rejected, 0);
}

// A big town draws as the written order says on runs with deaths and
// without, with new couples among the old ones, and with a spouse link to a
// citizen who is gone while an earlier run on the thread saw that id.
TEST(DemographyRun, ABigTownDrawsInTheWrittenOrder) {
    const auto kinds = testing::kinds_of({});
    constexpr int kCopies = 150;  // 1050 citizens
    int with_deaths = 0, without = 0, marriages = 0, births = 0;
    for (const bool dangling : {false, true}) {
        for (const std::uint32_t period : {30u, 365u}) {
            for (std::uint64_t seed = 0; seed < 12; ++seed) {
                {
                    // Leaves every id's place in the thread's tables.
                    Settlement full = town_of_villages(period, kCopies);
                    SimRng first = sim_rng(seed + 1000);
                    ASSERT_TRUE(run_demography(full, first, *kinds));
                }
                Settlement s = town_of_villages(period, kCopies);
                if (dangling) {
                    // Citizen 700 leaves the map; woman 5 still names it.
                    s.population.citizens.erase(CitizenId{700});
                    std::erase(s.population.households.at(s.population.citizens.at(CitizenId{701}).household).members,
                               CitizenId{700});
                    s.population.citizens.at(CitizenId{5}).spouse = CitizenId{700};
                }
                const Settlement before = s;
                SimRng rng = sim_rng(seed);
                SimRng mirror = sim_rng(seed);
                const Replay want = replay(before, mirror);
                ASSERT_TRUE(run_demography(s, rng, *kinds)) << seed;
                const Population& p = s.population;
                if (!want.dead.empty()) {
                    ++with_deaths;
                    for (const CitizenId id : want.dead) EXPECT_FALSE(p.citizens.contains(id)) << seed;
                    continue;
                }
                ++without;
                EXPECT_EQ(rng.stream.next_u64(), mirror.stream.next_u64()) << seed << " " << period;
                for (const auto& [m, w] : want.marriages) EXPECT_EQ(p.citizens.at(m).spouse, w) << seed;
                marriages += static_cast<int>(want.marriages.size());
                ASSERT_EQ(p.citizens.size(), before.population.citizens.size() + want.births.size()) << seed;
                auto born = p.citizens.find(CitizenId{before.population.next_citizen_id});
                for (const auto& [parents, female] : want.births) {
                    ASSERT_NE(born, p.citizens.end()) << seed;
                    EXPECT_EQ(born->second.parent_a, parents.first) << seed;
                    EXPECT_EQ(born->second.parent_b, parents.second) << seed;
                    EXPECT_EQ(born->second.female, female) << seed;
                    ++born;
                    ++births;
                }
            }
        }
    }
    EXPECT_GT(with_deaths, 0);
    EXPECT_GT(without, 0);
    EXPECT_GT(marriages, 20);
    EXPECT_GT(births, 5);
}

// The stream's words worked out ahead, as the day loop does for its
// biggest town: the stream's first `count` words, ready or not.
std::unique_ptr<StreamAhead> words_ahead(std::uint64_t seed, std::size_t count, bool ready) {
    auto ahead = std::make_unique<StreamAhead>();
    SimRng rng = sim_rng(seed);
    ahead->words.resize(count);
    for (std::uint32_t& w : ahead->words) w = rng.stream.next_u32();
    ahead->ready.store(ready);
    return ahead;
}

// Death trials read from words worked out ahead decide as the drawn ones
// do, and leave the stream where drawing would: with the words ready, not
// ready, or too few.
TEST(DemographyRun, DeathTrialsReadAheadDecideAsDrawnOnes) {
    const auto kinds = testing::kinds_of({});
    constexpr int kCopies = 700;  // 4900 citizens
    constexpr std::size_t kWords = 2 * 7 * kCopies;
    struct Case {
        const char* name;
        std::size_t count;
        bool ready;
    };
    const Case cases[] = {{"ready", kWords + 8, true},
                          {"exactly enough", kWords, true},
                          {"not ready", kWords + 8, false},
                          {"too few", kWords - 2, true}};
    int with_deaths = 0, without = 0;
    for (const std::uint32_t period : {1u, 365u}) {
        for (std::uint64_t seed = 0; seed < 4; ++seed) {
            const Settlement before = town_of_villages(period, kCopies);
            Settlement drawn = before;
            SimRng drawing = sim_rng(seed);
            ASSERT_TRUE(run_demography(drawn, drawing, *kinds));
            SimRng mirror = sim_rng(seed);
            const Replay want = replay(before, mirror);
            for (const auto& [id, c] : before.population.citizens) {
                EXPECT_EQ(drawn.population.citizens.contains(id), !want.dead.contains(id)) << seed << " " << id.value;
            }
            ++(want.dead.empty() ? without : with_deaths);
            for (const Case& c : cases) {
                const auto ahead = words_ahead(seed, c.count, c.ready);
                Settlement s = before;
                SimRng rng = sim_rng(seed);
                ASSERT_TRUE(run_demography(s, rng, *kinds, ahead.get())) << c.name;
                EXPECT_TRUE(s.population == drawn.population) << c.name << ", seed " << seed << ", period " << period;
                SimRng after = drawing;
                EXPECT_EQ(rng.stream.words_read(), after.stream.words_read()) << c.name << " " << seed;
                EXPECT_EQ(rng.stream.next_u64(), after.stream.next_u64()) << c.name << " " << seed;
            }
        }
    }
    EXPECT_GT(with_deaths, 0);
    EXPECT_GT(without, 0);
    // Ready words are what the trials read: words of 0 pass every trial.
    Settlement s = town_of_villages(1, kCopies);
    auto zeros = words_ahead(0, kWords, true);
    std::ranges::fill(zeros->words, 0u);
    SimRng rng = sim_rng(0);
    ASSERT_TRUE(run_demography(s, rng, *kinds, zeros.get()));
    EXPECT_TRUE(s.population.citizens.empty());
    EXPECT_EQ(rng.stream.words_read(), kWords);
}

// A broken link fails the run as the drawn walk does, with the words read
// ahead: every citizen still ages and the stream stops at the broken one.
TEST(DemographyRun, ABrokenHouseholdLinkInABigTownIsAPopulationError) {
    Settlement drawn = town_of_villages(1, 700);
    drawn.population.citizens.at(CitizenId{3000}).household = HouseholdId{9000};
    const Settlement before = drawn;
    SimRng drawing = sim_rng(1);
    ASSERT_FALSE(run_demography(drawn, drawing, *testing::kinds_of({})));
    Settlement s = before;
    SimRng rng = sim_rng(1);
    const auto ahead = words_ahead(1, 2 * 4900, true);
    const auto run = run_demography(s, rng, *testing::kinds_of({}), ahead.get());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().full(), "Household HouseholdId(9000) has no condition");
    EXPECT_EQ(rng.stream.words_read(), 2u * 3000u);
    EXPECT_EQ(rng.stream.words_read(), drawing.stream.words_read());
    EXPECT_TRUE(s.population == drawn.population);
    for (const auto& [id, c] : before.population.citizens) {
        EXPECT_EQ(s.population.citizens.at(id).age_days, c.age_days + 1) << id.value;
    }
}

TEST(DemographyRun, PeriodZeroAgesNobodyButDrawsEveryTrial) {
    Settlement s = village(0);
    const Settlement before = s;
    SimRng rng = sim_rng(4);
    ASSERT_TRUE(run_demography(s, rng, *testing::kinds_of({})));
    EXPECT_EQ(s.population, before.population);
    // Seven death trials, the shuffles of two men and three women, two
    // marriage trials and one birth trial (the only mother of fertile age).
    SimRng mirror = sim_rng(4);
    for (int i = 0; i < 7; ++i) (void)mirror.stream.next_u64();
    std::vector<int> men(2), women(3);
    mirror.stream.shuffle_slice(men);
    mirror.stream.shuffle_slice(women);
    for (int i = 0; i < 2 + 1; ++i) (void)mirror.stream.next_u64();
    EXPECT_EQ(rng.stream.next_u64(), mirror.stream.next_u64());
}

// A spouse link to a citizen who is gone, inside the ids in use or past
// the last one, draws no birth trial and keeps its holder off the market.
TEST(DemographyRun, ASpouseWhoIsGoneDrawsNoBirthTrial) {
    Settlement s = village(0);
    s.population.citizens.at(CitizenId{5}).spouse = CitizenId{500};
    s.population.citizens.at(CitizenId{4}).spouse = CitizenId{65535};
    const Settlement before = s;
    SimRng rng = sim_rng(9);
    ASSERT_TRUE(run_demography(s, rng, *testing::kinds_of({})));
    EXPECT_EQ(s.population, before.population);
    // Seven death trials, the shuffles of the son and of the daughter and
    // the old woman, one marriage trial and the parents' birth trial.
    SimRng mirror = sim_rng(9);
    for (int i = 0; i < 7; ++i) (void)mirror.stream.next_u64();
    std::vector<int> men(1), women(2);
    mirror.stream.shuffle_slice(men);
    mirror.stream.shuffle_slice(women);
    for (int i = 0; i < 1 + 1; ++i) (void)mirror.stream.next_u64();
    EXPECT_EQ(rng.stream.next_u64(), mirror.stream.next_u64());
}

TEST(DemographyRun, AMarriageOfTheLastTwoMembersDissolvesTheirHouseholdToTheNewOne) {
    // Each run until the first marriage: the household of man 4 and woman 5
    // goes when both leave it; the parents' household stays with others in it.
    const auto kinds = testing::kinds_of({});
    bool seen_dissolved = false, seen_kept = false;
    for (std::uint64_t seed = 0; seed < 40 && !(seen_dissolved && seen_kept); ++seed) {
        Settlement s = village(365);
        SimRng rng = sim_rng(seed);
        ASSERT_TRUE(run_demography(s, rng, *kinds));
        const Population& p = s.population;
        for (const auto& [id, c] : p.citizens) {
            if (!c.spouse || id == CitizenId{0} || id == CitizenId{1}) continue;
            const HouseholdId home = c.household;
            EXPECT_GE(home.value, 3) << seed;
            EXPECT_TRUE(p.changed);
        }
        if (p.citizens.contains(CitizenId{4}) && p.citizens.at(CitizenId{4}).spouse == CitizenId{5}) {
            EXPECT_FALSE(p.households.contains(HouseholdId{1})) << seed;
            EXPECT_TRUE(std::ranges::any_of(p.dissolved_households, [&](const DissolvedHousehold& d) {
                return d.household == HouseholdId{1} && d.heir == p.citizens.at(CitizenId{4}).household;
            })) << seed;
            seen_dissolved = true;
        }
        if (p.citizens.contains(CitizenId{2}) && p.citizens.at(CitizenId{2}).spouse) {
            EXPECT_TRUE(p.households.contains(HouseholdId{0})) << seed;
            seen_kept = true;
        }
    }
    EXPECT_TRUE(seen_dissolved);
    EXPECT_TRUE(seen_kept);
}

TEST(DemographyRun, CandidatesWhoShareAParentNeverMarry) {
    // One man and one woman; in a run standing for ten years the marriage
    // trial nearly always succeeds (unless one of them dies first). Parents
    // need not be alive to count.
    const std::optional<CitizenId> none;
    const CitizenId x{90}, y{91}, z{92};
    struct Case {
        const char* name;
        std::optional<CitizenId> man_a, man_b, woman_a, woman_b;
        bool woman_is_his_child;
        bool may_marry;
    };
    const Case cases[] = {
        {"strangers", none, none, none, none, false, true},
        {"only a second parent shared", y, x, z, x, false, false},
        {"full siblings", y, x, y, x, false, false},
        {"first parent of one is second of the other", x, none, z, x, false, false},
        {"his own daughter", none, none, none, none, true, true},
    };
    const auto kinds = testing::kinds_of({});
    for (const Case& c : cases) {
        int married = 0;
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            Settlement s;
            s.demography.daily_death_probability = build_death_table();
            s.demography.cadence = SystemCadence{3650};
            const HouseholdId h = create_household(s.population);
            const CitizenId man = person(s.population, h, 12000, 0, c.man_a, c.man_b);
            const CitizenId woman = c.woman_is_his_child ? person(s.population, h, 7000, 1, man, none)
                                                         : person(s.population, h, 7000, 1, c.woman_a, c.woman_b);
            SimRng rng = sim_rng(seed);
            ASSERT_TRUE(run_demography(s, rng, *kinds));
            const auto m = s.population.citizens.find(man);
            if (m != s.population.citizens.end() && m->second.spouse == woman) ++married;
        }
        if (c.may_marry) {
            EXPECT_GT(married, 10) << c.name;
        } else {
            EXPECT_EQ(married, 0) << c.name;
        }
    }
}

TEST(DemographyRun, ABrokenHouseholdLinkIsAPopulationError) {
    Settlement s = village(1);
    s.population.citizens.at(CitizenId{6}).household = HouseholdId{40};
    SimRng rng = sim_rng(1);
    const auto run = run_demography(s, rng, *testing::kinds_of({}));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().full(), "Household HouseholdId(40) has no condition");
}

TEST(DemographyRun, AnEmptySettlementOnlyRebuildsItsTables) {
    Settlement s;
    s.demography.household_conditions.resize(3);
    SimRng rng = sim_rng(1);
    SimRng mirror = sim_rng(1);
    ASSERT_TRUE(run_demography(s, rng, *testing::kinds_of({})));
    EXPECT_TRUE(s.demography.household_conditions.empty());
    EXPECT_EQ(s.demography.housing_capacity_revision, 0u);
    EXPECT_EQ(rng.stream.next_u32(), mirror.stream.next_u32());
}

}  // namespace
}  // namespace halvane
