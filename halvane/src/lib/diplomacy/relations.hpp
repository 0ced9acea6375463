#pragma once
// Seeding the natural component of the ordered pairs of civilisations.

#include <vector>

#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"

namespace halvane {

// For every ordered pair (a, b) of different civilisations: a's natural
// opinion of b clamped to [-1, 1] (0 without an entry); an existing relation
// keeps its historical and strategic components.
void seed_relations(DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations);

// The same for only the pairs that `civilisation` (a position in the list)
// is part of, either way round. After each civilisation is added, or changes
// its own opinions, this leaves the map as seeding every pair anew would, in
// time linear in the list rather than quadratic.
void seed_relations_of(DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations,
                       CivilisationId civilisation);

}  // namespace halvane
