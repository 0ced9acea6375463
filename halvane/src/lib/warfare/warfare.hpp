#pragma once
// The daily warfare pass: armies, battles, tribute and occupations. Wars are
// diplomacy's treaty flags; warfare reaches diplomacy only by queueing
// DeclareWar and MakePeace and by recording events. It draws no random numbers.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/warfare/warfare_state.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

// One day, `today` >= 1: prune, tribute, occupations, the 30-day exhaustion
// review, planning, muster, march supply, interception, arrivals.
void run_warfare(WarfareState& warfare, std::uint64_t today, std::vector<Settlement>& settlements,
                 DiplomacyState& diplomacy, const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                 const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds,
                 const std::vector<Civilisation>& civilisations);

// Drops what refers to a settlement without citizens.
void prune_warfare(WarfareState& warfare, const std::vector<Settlement>& settlements);

// Every 30 days, civilisations at war without fighting grow weary; when both
// sides of a war are weary enough, peace is proposed. A war of which one side
// has no settlement with people left ends with the review's peace at once.
void review_war_exhaustion(WarfareState& warfare, std::uint64_t today, const std::vector<Settlement>& settlements,
                           DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations);

}  // namespace halvane
