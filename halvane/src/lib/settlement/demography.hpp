#pragma once
// Demography: citizens age, die by age, household condition and hunger,
// marry into new households and have children. The only step of the day
// that draws from the settlement's generator; its draws come in a fixed
// order: a death trial per citizen, the men's shuffle, the women's shuffle,
// a marriage trial per pair, a birth trial per couple with a mother of
// fertile age, a sex trial per birth.

#include <array>
#include <cstdint>
#include <tuple>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"
#include "platform/error.hpp"

namespace halvane {

// Row of the death table for an age: 0 below one year, then the bands
// ending at 5, 15, 30, 40, ... 110 years; 12 from 110 years on.
std::size_t death_band(std::uint16_t age_days);

// Daily chance of death from hunger alone, before the age factor.
double hunger_hazard(float hunger_days);

// A citizen's chance of death in one run standing for `days` days.
double death_chance(const DeathTable& table, std::uint16_t age_days, const HouseholdCondition& condition,
                    std::uint32_t days);

// Every chance death_chance can give in a run of `days` days, worked out
// once: by death band, table column, step of the hunger hazard and whether
// the age weighs hunger more. of() equals death_chance bit for bit.
inline constexpr std::size_t kHungerSteps = 5;
class DeathChances {
public:
    DeathChances(const DeathTable& table, std::uint32_t days);
    double of(std::uint16_t age_days, const HouseholdCondition& condition) const;

    // The same chance as a trial bound, looked up from the household's part
    // of the index, which its members share.
    static std::uint8_t household_row(const HouseholdCondition& condition);
    const TrialBound& bound(std::uint16_t age_days, std::uint8_t household_row) const;
    // Whether some chance is certain: a certain trial takes no draw.
    bool any_certain() const { return any_certain_; }

private:
    static constexpr std::size_t index(std::size_t band, std::size_t column, std::size_t level, bool frail) {
        return ((band * 4 + column) * kHungerSteps + level) * 2 + (frail ? 1 : 0);
    }
    static constexpr std::size_t kSize = std::tuple_size_v<DeathTable> * 4 * kHungerSteps * 2;
    std::array<double, kSize> chances_{};
    std::array<TrialBound, kSize> bounds_{};
    bool any_certain_ = false;
};

// A pair's chance of marrying in a run standing for `years` years, from the
// larger of their households' hunger.
double marriage_chance(float hardship_days, double years);

// Annual chance of a birth by the mother's age; 0 outside the fertile ages.
float fertility_rate(std::uint16_t mother_age_days);

struct BirthTerms {
    float child_cost = 0.0f;  // market freedom * 90
    bool unlimited = false;   // no wealth limit on children
};

BirthTerms birth_terms(const Institutions& institutions);

// A couple's chance of a child in a run standing for `years` years.
double birth_chance(float rate, const HouseholdCondition& mother_household, const BirthTerms& terms, double years);

// Chance that a newborn is a boy, from the adults' sexes.
double newborn_boy_chance(std::uint64_t adult_women, std::uint64_t adult_men);

// One run of the step. A failed population operation ends the run where
// it stands and is returned; what was done stays done. The death trials
// read their words from `ahead` when it holds them ready, and draw them
// otherwise, with the same outcome.
platform::Status run_demography(Settlement& settlement, SimRng& rng, const BusinessKindSet& kinds,
                                const StreamAhead* ahead = nullptr);

}  // namespace halvane
