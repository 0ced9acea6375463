#include "halvane/src/lib/settlement/demography.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "halvane/src/lib/settlement/household_housing.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::systems::demography";
constexpr const char* kPopulationTarget = "halvane::lib::population::population";

// Upper limits (exclusive) of the death table's bands 0 to 11.
constexpr std::array<std::uint16_t, 12> kBandEnds = {365,   1825,  5475,  10950, 14600, 18250,
                                                     21900, 25550, 29200, 32850, 36500, 40150};

constexpr double kMarriageRate = 0.35;
constexpr float kMarriageHungerDays = 60.0f;
constexpr float kSmallestMarriageFactor = 0.15f;
constexpr float kFertilityHungerDays = 30.0f;
constexpr float kSmallestHungerFactor = 0.05f;
constexpr float kChildCostDays = 90.0f;
constexpr float kSmallestWealthFactor = 0.2f;
constexpr float kUnhousedBirthFactor = 0.55f;

struct FertileAges {
    std::uint16_t from;
    std::uint16_t until;  // exclusive
    float rate;
};
constexpr std::array<FertileAges, 6> kFertility = {{{6570, 7300, 0.12f},
                                                    {7300, 9125, 0.22f},
                                                    {9125, 10950, 0.24f},
                                                    {10950, 12775, 0.19f},
                                                    {12775, 14600, 0.10f},
                                                    {14600, 16425, 0.03f}}};

// 1 - (1 - p)^n: a daily chance raised to a run of n days.
double over_days(double p, std::uint32_t days) { return days == 1 ? p : 1.0 - std::pow(1.0 - p, double(days)); }

// The daily hunger hazard by its step (see hunger_level).
static_assert(kHungerSteps == 5);
constexpr std::array<double, kHungerSteps> kHungerHazards = {0.0, 0.0005, 0.003, 0.01, 0.03};

std::size_t hunger_level(float h) {
    if (h < 14.0f) return 0;
    if (h < 30.0f) return 1;
    if (h < 60.0f) return 2;
    if (h < 90.0f) return 3;
    return 4;  // also for NaN
}

// The death table's column for a household: housed or not, poor or not.
std::size_t death_column(const HouseholdCondition& condition) {
    return (condition.housed ? 0 : 2) + (condition.poor ? 1 : 0);
}

// Under 5 or from 65 years on, hunger weighs half as much again.
bool frail_age(std::uint16_t age_days) {
    const unsigned years = age_days / 365u;
    return years < 5 || years >= 65;
}

double combined_death_chance(double daily_base, double daily_hazard, bool frail, std::uint32_t days) {
    const double base = over_days(daily_base, days);
    double hazard = daily_hazard;
    if (frail) hazard *= 1.5;
    hazard = std::min(hazard, 0.95);
    hazard = over_days(hazard, days);
    return 1.0 - (1.0 - base) * (1.0 - hazard);
}

// A death band and frailty by whole years of age: every band ends on a
// whole year, so the year alone finds both.
struct YearRow {
    std::uint8_t band = 0;
    bool frail = false;
};
constexpr std::array<YearRow, 0xFFFF / 365 + 1> kYearRows = [] {
    std::array<YearRow, 0xFFFF / 365 + 1> rows{};
    for (unsigned year = 0; year < rows.size(); ++year) {
        std::uint8_t band = 0;
        for (const std::uint16_t end : kBandEnds) band = static_cast<std::uint8_t>(band + (end / 365u <= year ? 1 : 0));
        rows[year] = YearRow{band, year < 5 || year >= 65};
    }
    return rows;
}();
static_assert(std::ranges::all_of(kBandEnds, [](std::uint16_t end) { return end % 365 == 0; }));

// The age's part of DeathChances' index by whole years: the band's rows and
// the frail column.
constexpr std::array<std::uint16_t, kYearRows.size()> kAgeRows = [] {
    std::array<std::uint16_t, kYearRows.size()> rows{};
    for (std::size_t year = 0; year < rows.size(); ++year) {
        rows[year] = static_cast<std::uint16_t>(kYearRows[year].band * 4 * kHungerSteps * 2 + (kYearRows[year].frail ? 1 : 0));
    }
    return rows;
}();

// The chances of a death table over a run of `days`, worked out once per
// thread: every town has the same table, and working it out costs as much
// as a small town's trials. Kept while the table's bits and the days stay.
const DeathChances& death_chances_for(const DeathTable& table, std::uint32_t days) {
    struct Kept {
        DeathTable table{};
        std::uint32_t days = 0;
        std::optional<DeathChances> chances;
    };
    thread_local Kept kept;
    const bool same = kept.chances && kept.days == days &&
                      std::memcmp(kept.table.data(), table.data(), sizeof(DeathTable)) == 0;
    if (!same) {
        kept.chances.emplace(table, days);
        kept.table = table;
        kept.days = days;
    }
    return *kept.chances;
}

bool debug_on(const char* target) { return platform::log::enabled(platform::log::Level::Debug, target); }

const HouseholdCondition* condition_of(const Settlement& s, HouseholdId household) {
    const auto& list = s.demography.household_conditions;
    if (household.value >= list.size() || !list[household.value]) return nullptr;
    return &*list[household.value];
}

platform::Error missing_condition(HouseholdId household) {
    return platform::Error(fmt::format("Household {} has no condition", household));
}

platform::Error missing_citizen(CitizenId citizen) {
    return platform::Error(fmt::format("Citizen {} does not exist", citizen));
}

bool share_a_parent(const Citizen& a, const Citizen& b) {
    for (const auto& p : {a.parent_a, a.parent_b}) {
        if (p && (p == b.parent_a || p == b.parent_b)) return true;
    }
    return false;
}

// The walks below draw as they go, in id order, on the town's own thread:
// a citizen is a few loads and a compare in them, too little to share out.
// A big town's death trials can read their words from a StreamAhead, worked
// out on another thread while the town's day runs.

// Ages every citizen by `days` in the walk that draws the death trials:
// the household conditions they read do not depend on age.
platform::Status age_and_remove_deaths(Settlement& s, SimRng& rng, std::uint32_t days, const StreamAhead* ahead) {
    Population& people = s.population;
    const DeathChances* const chances = &death_chances_for(s.demography.daily_death_probability, days);
    std::vector<CitizenId> dead;
    std::optional<HouseholdId> missing;
    {
        // Each household's part of the table's index, read by all its members.
        constexpr std::uint8_t kNoRow = 0xFF;
        const auto& conditions = s.demography.household_conditions;
        thread_local std::vector<std::uint8_t> rows;
        rows.resize(conditions.size());
        for (std::size_t h = 0; h < conditions.size(); ++h) {
            rows[h] = conditions[h] ? DeathChances::household_row(*conditions[h]) : kNoRow;
        }
        const std::size_t known = rows.size();
        const std::uint8_t* const row_of = rows.data();
        // trial(k, bound) decides the death of the citizen at place k in the
        // map; `missing_at` takes the place of the first without a condition.
        std::optional<std::size_t> missing_at;
        const auto walk = [&](const auto& trial) {
            std::size_t k = 0;
            for (auto it = people.citizens.begin(); it != people.citizens.end(); ++it, ++k) {
                auto& [id, c] = *it;
                c.age_days = static_cast<std::uint16_t>(c.age_days + days);
                if (missing_at) continue;  // the rest still age
                const std::size_t h = c.household.value;
                const std::uint8_t row = h < known ? row_of[h] : kNoRow;
                if (row == kNoRow) {
                    missing_at = k;
                    continue;
                }
                if (trial(k, chances->bound(c.age_days, row))) dead.push_back(id);
            }
        };
        const std::size_t n = people.citizens.size();
        const std::uint64_t start = rng.stream.words_read();
        // Without a certain chance every trial takes one 64-bit draw, so the
        // walk's words are known before it starts.
        const std::uint32_t* words = ahead && !chances->any_certain() ? ahead->words_at(start, 2 * n) : nullptr;
        if (words) {
            walk([&](std::size_t k, const TrialBound& bound) {
                return ((std::uint64_t{words[2 * k + 1]} << 32) | words[2 * k]) < bound.below;
            });
            rng.stream.seek(start + 2 * (missing_at ? *missing_at : n));
        } else {
            walk([&](std::size_t, const TrialBound& bound) { return rng.trial(bound); });
        }
        if (missing_at) missing = (people.citizens.begin() + static_cast<std::ptrdiff_t>(*missing_at))->second.household;
    }
    if (missing) return platform::fail(missing_condition(*missing));
    const bool log = debug_on(kTarget);
    std::vector<HouseholdId> homes;
    for (const CitizenId id : dead) {
        const auto c = people.citizens.find(id);
        if (c != people.citizens.end()) homes.push_back(c->second.household);
        if (log) {
            const unsigned years = c == people.citizens.end() ? 0u : c->second.age_days / 365u;
            platform::log::debug(kTarget, fmt::format("Citizen {} died at age {}", id, years));
        }
        if (auto removed = remove_citizen(people, id); !removed) return removed;
    }
    if (!dead.empty()) update_household_conditions(s, homes);
    return {};
}

struct Candidate {
    CitizenId id;
    float hunger = 0.0f;  // of its household
};

std::vector<std::pair<Candidate, Candidate>> pair_candidates(const Settlement& s, SimRng& rng) {
    // Kept from run to run: grown anew, a big town's lists would be copied
    // a dozen times a day.
    thread_local std::vector<Candidate> men;
    thread_local std::vector<Candidate> women;
    men.clear();
    women.clear();
    for (const auto& [id, c] : s.population.citizens) {
        if (c.spouse || c.age_days < kAdultAgeDays) continue;
        // The condition table holds each household's entry of the hunger
        // map (0 without one), and demography changes no hunger.
        const HouseholdCondition* condition = condition_of(s, c.household);
        (c.female == 1 ? women : men).push_back(Candidate{id, condition ? condition->hunger : 0.0f});
    }
    rng.stream.shuffle_slice(men);
    rng.stream.shuffle_slice(women);
    std::vector<std::pair<Candidate, Candidate>> pairs;
    const std::size_t n = std::min(men.size(), women.size());
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(men[i], women[i]);
    return pairs;
}

platform::Status marry(Settlement& s, CitizenId m, CitizenId w) {
    Population& people = s.population;
    auto man = people.citizens.find(m);
    if (man == people.citizens.end()) return platform::fail(missing_citizen(m));
    auto woman = people.citizens.find(w);
    if (woman == people.citizens.end()) return platform::fail(missing_citizen(w));
    const HouseholdId old_m = man->second.household;
    const HouseholdId old_w = woman->second.household;
    for (const auto& [citizen, old] : {std::pair{m, old_m}, std::pair{w, old_w}}) {
        if (auto h = people.households.find(old); h != people.households.end()) std::erase(h->second.members, citizen);
    }
    const HouseholdId home = create_household(people);
    people.households.at(home).members = {m, w};
    man->second.household = home;
    woman->second.household = home;
    if (auto married = marry_citizens(people, m, w); !married) return married;
    people.changed = true;
    for (const HouseholdId old : {old_m, old_w}) {
        if (old == home) continue;
        auto h = people.households.find(old);
        if (h == people.households.end() || !h->second.members.empty()) continue;
        people.households.erase(h);
        people.dissolved_households.push_back(DissolvedHousehold{old, home});
    }
    if (debug_on(kPopulationTarget)) {
        platform::log::debug(kPopulationTarget, "married",
                             {{"a", to_string(m)}, {"b", to_string(w)}, {"new_household", to_string(home)}});
    }
    if (debug_on(kTarget)) platform::log::debug(kTarget, fmt::format("Citizen {} married {}", m, w));
    return {};
}

platform::Status decide_and_make_marriages(Settlement& s, SimRng& rng, double years) {
    Population& people = s.population;
    const auto pairs = pair_candidates(s, rng);
    const double unburdened = marriage_chance(0.0f, years);
    std::vector<std::pair<CitizenId, CitizenId>> accepted;
    for (const auto& [m, w] : pairs) {
        const float hardship = platform::nan_max(platform::nan_max(m.hunger, w.hunger), 0.0f);
        const double chance = hardship == 0.0f ? unburdened : marriage_chance(hardship, years);
        // The trial is drawn also for a pair that kinship then rejects.
        if (!rng.trial(chance)) continue;
        if (share_a_parent(people.citizens.at(m.id), people.citizens.at(w.id))) continue;
        accepted.emplace_back(m.id, w.id);
    }
    std::vector<HouseholdId> changed;
    for (const auto& [m, w] : accepted) {
        for (const CitizenId c : {m, w}) {
            if (auto it = people.citizens.find(c); it != people.citizens.end()) changed.push_back(it->second.household);
        }
        if (auto married = marry(s, m, w); !married) return married;
        changed.push_back(people.citizens.at(m).household);
    }
    if (!accepted.empty()) update_household_conditions(s, changed);
    return {};
}

// The couples drawn to have a child, and the adult women and men the
// newborns' sex is drawn from: counted in the same walk, as nothing changes
// the citizens between the draws and the births.
struct BirthDraws {
    std::vector<std::pair<CitizenId, CitizenId>> couples;
    std::uint64_t women = 0;
    std::uint64_t men = 0;
};

// 1 - (1 - annual)^years: a yearly chance raised to a run of `years` years.
double over_years(float annual, double years) { return 1.0 - std::pow(1.0 - double(annual), years); }

// The yearly chance of a child before it is raised to the run's length.
float annual_birth_rate(float rate, const HouseholdCondition& household, const BirthTerms& terms) {
    const float wealth = terms.unlimited
                             ? 1.0f
                             : clamp_min_max(static_cast<float>(household.balance) / terms.child_cost,
                                             kSmallestWealthFactor, 1.0f);
    const float housing = household.housed ? 1.0f : kUnhousedBirthFactor;
    const float fed = clamp_min_max(1.0f - household.hunger / kFertilityHungerDays, kSmallestHungerFactor, 1.0f);
    return housing * (rate * wealth) * fed;
}

// over_years in one run, by the yearly chance's bits: the power is the
// costly part, and a town's couples share few yearly chances. A big town's
// thousand-odd trials share a few dozen, which seldom collide in this many slots.
class RaisedBirthRates {
public:
    explicit RaisedBirthRates(double years) : years_(years) {}
    double of(float annual) {
        const auto bits = std::bit_cast<std::uint32_t>(annual);
        Slot& slot = slots_[(bits * 0x9E3779B1u) >> 22];
        if (!slot.used || slot.bits != bits) slot = Slot{bits, true, over_years(annual, years_)};
        return slot.chance;
    }

private:
    struct Slot {
        std::uint32_t bits = 0;
        bool used = false;
        double chance = 0.0;
    };
    double years_;
    std::array<Slot, 1024> slots_{};
};

platform::Result<BirthDraws> decide_births(const Settlement& s, SimRng& rng, double years) {
    const Population& people = s.population;
    const BirthTerms terms = birth_terms(s.institutions);
    // Each citizen's place in the map by id, so that a spouse is one index
    // away rather than a search.
    // The table is not cleared between runs: an entry left from an earlier
    // run may point anywhere, so a place counts only if the citizen there
    // has the id looked for.
    thread_local std::vector<std::uint32_t> places;
    const std::size_t top = people.citizens.empty() ? 0 : std::size_t{people.citizens.rbegin()->first.value} + 1;
    if (places.size() < top) places.resize(top, 0);
    {
        std::uint32_t at = 0;
        for (const auto& entry : people.citizens) places[entry.first.value] = at++;
    }
    const auto citizens = people.citizens.begin();
    const std::size_t count = people.citizens.size();
    RaisedBirthRates raised(years);
    BirthDraws births;
    std::optional<HouseholdId> missing;
    for (const auto& [id, c] : people.citizens) {
        if (c.age_days >= kAdultAgeDays) ++(c.female == 1 ? births.women : births.men);
        if (missing) continue;
        if (!c.spouse || !(id < *c.spouse)) continue;
        const std::size_t v = c.spouse->value;
        if (v >= top || places[v] >= count || citizens[places[v]].first != *c.spouse) continue;
        const Citizen& spouse = citizens[places[v]].second;
        const Citizen* mother = nullptr;
        if (c.female != 0) {
            mother = &c;
        } else if (spouse.female == 1) {
            mother = &spouse;
        } else {
            continue;
        }
        const float rate = fertility_rate(mother->age_days);
        if (rate == 0.0f) continue;  // no draw outside the fertile ages
        const HouseholdCondition* condition = condition_of(s, mother->household);
        if (!condition) {
            missing = mother->household;
            continue;
        }
        if (rng.trial(raised.of(annual_birth_rate(rate, *condition, terms)))) births.couples.emplace_back(id, *c.spouse);
    }
    if (missing) return platform::fail(missing_condition(*missing));
    return births;
}

platform::Status make_births(Settlement& s, SimRng& rng, const BirthDraws& births) {
    if (births.couples.empty()) return {};
    Population& people = s.population;
    const double boy = newborn_boy_chance(births.women, births.men);
    const bool log = debug_on(kTarget);
    for (const auto& [p1, p2] : births.couples) {
        const std::uint8_t female = rng.trial(boy) ? 0 : 1;
        const auto parent = people.citizens.find(p1);
        if (parent == people.citizens.end()) return platform::fail(missing_citizen(p1));
        auto child = create_citizen_in_household(people, parent->second.household, 0, female);
        if (!child) return platform::fail(child.error());
        Citizen& born = people.citizens.at(*child);
        born.parent_a = p1;
        born.parent_b = p2;
        if (log) platform::log::debug(kTarget, fmt::format("Citizen {} born to {} and {}", *child, p1, p2));
    }
    return {};
}

}  // namespace

std::size_t death_band(std::uint16_t age_days) {
    return static_cast<std::size_t>(std::ranges::upper_bound(kBandEnds, age_days) - kBandEnds.begin());
}

double hunger_hazard(float h) { return kHungerHazards[hunger_level(h)]; }

DeathChances::DeathChances(const DeathTable& table, std::uint32_t days) {
    for (std::size_t band = 0; band < table.size(); ++band) {
        for (std::size_t column = 0; column < 4; ++column) {
            for (std::size_t level = 0; level < kHungerHazards.size(); ++level) {
                for (const bool frail : {false, true}) {
                    const std::size_t i = index(band, column, level, frail);
                    chances_[i] = combined_death_chance(table[band][column], kHungerHazards[level], frail, days);
                    bounds_[i] = trial_bound(chances_[i]);
                    any_certain_ = any_certain_ || bounds_[i].certain;
                }
            }
        }
    }
}

double DeathChances::of(std::uint16_t age_days, const HouseholdCondition& condition) const {
    const YearRow row = kYearRows[age_days / 365u];
    return chances_[index(row.band, death_column(condition), hunger_level(condition.hunger), row.frail)];
}

std::uint8_t DeathChances::household_row(const HouseholdCondition& condition) {
    return static_cast<std::uint8_t>(index(0, death_column(condition), hunger_level(condition.hunger), false));
}

const TrialBound& DeathChances::bound(std::uint16_t age_days, std::uint8_t household_row) const {
    return bounds_[kAgeRows[age_days / 365u] + household_row];
}

double death_chance(const DeathTable& table, std::uint16_t age_days, const HouseholdCondition& condition,
                    std::uint32_t days) {
    return combined_death_chance(table[death_band(age_days)][death_column(condition)],
                                 hunger_hazard(condition.hunger), frail_age(age_days), days);
}

double marriage_chance(float hardship_days, double years) {
    const float factor = clamp_min_max(1.0f - hardship_days / kMarriageHungerDays, kSmallestMarriageFactor, 1.0f);
    return 1.0 - std::pow(1.0 - kMarriageRate * double(factor), years);
}

float fertility_rate(std::uint16_t age) {
    for (const FertileAges& band : kFertility) {
        if (age >= band.from && age < band.until) return band.rate;
    }
    return 0.0f;
}

BirthTerms birth_terms(const Institutions& institutions) {
    const float cost = institutions.market_freedom * kChildCostDays;
    // A NaN cost counts as no limit, like a cost of 0.
    return BirthTerms{cost, !(cost > 0.0f) || institutions.labor != LaborRegime::FreeWage};
}

double birth_chance(float rate, const HouseholdCondition& household, const BirthTerms& terms, double years) {
    return over_years(annual_birth_rate(rate, household, terms), years);
}

double newborn_boy_chance(std::uint64_t women, std::uint64_t men) {
    if (women + men == 0) return 0.5;
    const double share = double(women) / double(women + men);
    return std::clamp(0.5 + 0.9 * (share - 0.5), 0.3, 0.7);
}

platform::Status run_demography(Settlement& s, SimRng& rng, const BusinessKindSet& kinds, const StreamAhead* ahead) {
    const std::uint32_t days = s.demography.cadence.period.value_or(1);
    const double years = double(days) / 365.0;

    refresh_housing_capacity(s, kinds);
    compute_household_conditions(s);

    if (auto deaths = age_and_remove_deaths(s, rng, days, ahead); !deaths) return deaths;
    if (auto marriages = decide_and_make_marriages(s, rng, years); !marriages) return marriages;
    auto births = decide_births(s, rng, years);
    if (!births) return platform::fail(births.error());
    return make_births(s, rng, *births);
}

}  // namespace halvane
