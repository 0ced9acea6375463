/*
 * Builds a population household by household from a single random stream. Each household takes its
 * first adult, then perhaps a partner of similar age, and then children whose ages depend on the
 * younger parent. Ids therefore rise from 0 in the order of the draws, and a draw added, dropped
 * or moved changes what follows it for the same seed.
 */
#include "halvane/src/lib/population/random_population.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/error.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::population::population";

// Narrowing to 16 bits loses nothing for the ages drawn here: the oldest is a single of 60 years
// and 364 days, 22264 days. A failed creation ends the program, since the household was made just
// before.
CitizenId must_create(Population& population, HouseholdId household, std::uint64_t age_days, bool female) {
    auto id = create_citizen_in_household(population, household, static_cast<std::uint16_t>(age_days),
                                          female ? 1 : 0);
    if (!id) platform::fatal("household was just created");
    return *id;
}

}  // namespace

Population generate_random_population(SimRng& rng) {
    platform::log::info(kTarget, "Generating random population");
    // The upper bound of uniform is exclusive: 0 to 8 is added, giving 11 to 19.
    const std::uint64_t households = 11 + rng.uniform(0, 9);
    Population population;
    for (std::uint64_t n = 0; n < households; ++n) {
        const HouseholdId home = create_household(population);
        const bool couple = rng.bernoulli(0.75);
        // Years beyond adulthood: 0 to 31 with a partner, so 18 to 49 years old, and 0 to 42 for a
        // single, so 18 to 60.
        const std::uint64_t y = rng.uniform(0, couple ? 32 : 43);
        const std::uint64_t d = rng.uniform(0, 365);
        const CitizenId first = must_create(population, home, kAdultAgeDays + 365 * y + d, false);
        if (!couple) continue;

        // Within five years of the first adult, kept to 18 to 44, both ends included. For y = 0
        // the range is 18 to 23; for y = 31 both ends are 44, so it never turns empty.
        const std::uint64_t p = rng.uniform_closed(std::max<std::uint64_t>(y + 13, 18), std::min<std::uint64_t>(y, 21) + 23);
        const std::uint64_t e = rng.uniform(0, 365);
        const CitizenId partner = must_create(population, home, 365 * p + e, true);
        if (!marry_citizens(population, first, partner)) platform::fatal("Partner should exist");

        // The index drawn is the number of children: none or one at 6 in 16 each, two at 3 in 16,
        // three at 1 in 16.
        const std::size_t children = rng.weighted({6, 6, 3, 1});
        if (children == 0) continue;
        const std::uint64_t younger =
            std::min(population.citizens.at(first).age_days, population.citizens.at(partner).age_days);
        const std::uint64_t years = younger / 365;
        // Exclusive bound on a child's years. A younger parent of 20 gives 4 + 1, so ages 0 to 4;
        // the cap of 17 keeps children under 18. The comparison with 16 stops the unsigned
        // subtraction from wrapping.
        const std::uint64_t bound = std::min<std::uint64_t>(years > 16 ? years - 16 : 0, 17) + 1;
        for (std::size_t k = 0; k < children; ++k) {
            const std::uint64_t c = rng.uniform(0, bound);
            const std::uint64_t f = rng.uniform(0, 365);
            const bool female = rng.bit();
            const CitizenId child = must_create(population, home, 365 * c + f, female);
            auto record = population.citizens.find(child);
            if (record == population.citizens.end()) platform::fatal("Parents should exist");
            record->second.parent_a = first;
            record->second.parent_b = partner;
        }
    }
    const std::size_t adults = count_adults(population);
    platform::log::info(kTarget, fmt::format("Generated random population with {} households, {} adults and {} children",
                                             population.households.size(), adults,
                                             population.citizens.size() - adults));
    return population;
}

}  // namespace halvane
