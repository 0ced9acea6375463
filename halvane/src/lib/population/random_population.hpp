#pragma once
// The random starting population of a founded settlement: 11 to 19
// households, each one adult, three in four with a partner and up to three
// children. The order of draws is fixed: one seed gives one population.

#include "halvane/src/lib/population/population.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"

namespace halvane {

Population generate_random_population(SimRng& rng);

}  // namespace halvane
