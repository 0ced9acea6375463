#pragma once
// Battles when an army arrives: who wins, the dead on both sides and among the
// allies, ruined buildings and their homeless, and how a victory ends
// (annexation, with or without the victor's culture, or tribute).

#include <vector>

#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/warfare/context.hpp"
#include "halvane/src/lib/warfare/warfare_state.hpp"

namespace halvane {

// The settlement passes to the civilisation; with `replace_culture` it also
// takes the civilisation's culture and the policies derived from it.
void adopt_civilisation(Settlement& settlement, const Civilisation& civilisation, bool replace_culture);

// Fights the arrived campaigns in their order.
void resolve_battles(WarfareState& warfare, WarContext& war, const std::vector<Campaign>& arrived);

}  // namespace halvane
