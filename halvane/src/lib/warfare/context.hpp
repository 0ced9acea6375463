#pragma once
// What every step of the daily warfare pass works on, and the lookups the
// steps share. Settlements and civilisations are found by id in list order.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/military_strength.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

struct WarContext {
    std::uint64_t today = 0;
    std::vector<Settlement>& settlements;
    DiplomacyState& diplomacy;
    const pellmark::DefinitionSet<pellmark::GoodDef>& goods;
    const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds;
    const std::vector<Civilisation>& civilisations;
};

Settlement* find_settlement(std::vector<Settlement>& settlements, SettlementId id);
const Civilisation* find_civilisation(const std::vector<Civilisation>& civilisations, CivilisationId id);

// The pair's treaty record exists and has the flag set.
bool at_war(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b);
bool defensive_pact(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b);

MilitaryStrength strength_of(const WarContext& war, const Settlement& settlement);

DiplomaticEventKind event_kind(DiplomaticEventTag tag);

// Appends today's event to the diplomacy's history.
void record_event(WarContext& war, const DiplomaticEventKind& kind, SettlementId actor, SettlementId target,
                  CivilisationId actor_civilisation, CivilisationId target_civilisation);

// The stock of a good, created at 0 when the settlement holds none.
float& stock_entry(Settlement& settlement, std::size_t good);

}  // namespace halvane
