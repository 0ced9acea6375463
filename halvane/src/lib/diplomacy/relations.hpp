#pragma once
// Seeding the natural component of every ordered pair of civilisations.

#include <vector>

#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"

namespace halvane {

// For every ordered pair (a, b) of different civilisations: a's natural
// opinion of b clamped to [-1, 1] (0 without an entry); an existing relation
// keeps its historical and strategic components.
void seed_relations(DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations);

}  // namespace halvane
