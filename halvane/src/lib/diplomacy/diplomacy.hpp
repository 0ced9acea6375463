#pragma once
// Diplomacy between civilisations through their settlements: opinions, the
// settlement relation view, the contact scan's decision, the daily pass that
// applies pending actions, the relation decay and the bounded event queue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/civilisation_def.hpp"

namespace halvane {

inline constexpr std::size_t kRecentEventCapacity = 2048;

// The variant name; with data, the fields in braces: AidSent { magnitude: 0.5 }.
std::string diplomatic_event_text(const DiplomaticEventKind& kind);
// The variant name alone ("AidSent"); "Unknown(N)" past the list.
std::string diplomatic_event_name(DiplomaticEventTag tag);

// 0.6 toward oneself; otherwise the sum of the (a, b) relation's three parts,
// 0 without an entry. Not clamped.
float opinion(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b);

// x's standing toward y: the stored record (or the default) with the distance
// term in `proximity` and the civilisations' opinion folded into `regard`.
SettlementRelation settlement_relation_view(const DiplomacyState& diplomacy, const Settlement& x, const Settlement& y);

// Whether the two civilisations made peace, in either direction, less than a
// year before today: neither may declare war on the other then.
bool recent_peace(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b, std::uint64_t today);

// The contact scan's action from the capital toward the neighbour, if any.
std::optional<DiplomaticAction> choose_action(const DiplomacyState& diplomacy, CivilisationId civilisation,
                                              const pellmark::Culture& culture, const Settlement& capital,
                                              const Settlement& neighbour, std::uint64_t today);

// Applies every pending action in order and empties the list. A declaration
// of war between sides already at war, or within a year of their peace,
// changes nothing.
void run_diplomacy(const std::vector<Settlement>& settlements, DiplomacyState& diplomacy, std::uint64_t today);

// Moves every historical component 0.05 toward zero, except between
// civilisations at war.
void decay_relations(DiplomacyState& diplomacy);

// Pushes the event; the queue keeps the latest kRecentEventCapacity.
void append_event(DiplomacyState& diplomacy, const DiplomaticEvent& event);

void add_proposal(DiplomacyState& diplomacy, SettlementId proposer, SettlementId receiver, DiplomaticAction action);
std::optional<DiplomaticAction> take_proposal(DiplomacyState& diplomacy, SettlementId proposer, SettlementId receiver);

// The treaty key of a pair of civilisations: (lower, higher).
inline std::pair<CivilisationId, CivilisationId> treaty_key(CivilisationId a, CivilisationId b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace halvane
