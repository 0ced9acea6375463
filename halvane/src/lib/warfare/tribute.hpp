#pragma once
// What a victory leaves behind: tribute paid every 30 days, and occupied
// settlements that pay for their occupation, assimilate or are liberated.

#include "halvane/src/lib/warfare/context.hpp"
#include "halvane/src/lib/warfare/warfare_state.hpp"

namespace halvane {

// Ends agreements whose sides are gone or now share a civilisation, then
// collects every payment that is due. Three empty payments in a row bring
// a declaration of war from the receiver.
void collect_tribute(WarfareState& warfare, WarContext& war);

// A day of every occupation: its cost, liberation, assimilation.
void keep_occupations(WarfareState& warfare, WarContext& war);

}  // namespace halvane
