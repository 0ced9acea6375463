#pragma once
// STAND-IN for the diplomacy pass until it lands: the daily pass, the decay,
// the contact scan's decision and the settlement relation view. The pass and
// the decay change nothing; the decision takes no action; the view is the
// stored record (or the default) without the distance and opinion terms.

#include <cstdint>
#include <optional>
#include <vector>

#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/civilisation_def.hpp"

namespace halvane {

inline void run_diplomacy(const std::vector<Settlement>& /*settlements*/, DiplomacyState& /*diplomacy*/,
                          std::uint64_t /*today*/) {}

inline void decay_relations(DiplomacyState& /*diplomacy*/) {}

inline std::optional<DiplomaticAction> choose_action(const DiplomacyState& /*diplomacy*/, CivilisationId /*civilisation*/,
                                                     const pellmark::Culture& /*culture*/, const Settlement& /*capital*/,
                                                     const Settlement& /*neighbour*/, std::uint64_t /*today*/) {
    return std::nullopt;
}

inline SettlementRelation settlement_relation_view(const DiplomacyState& diplomacy, const Settlement& x,
                                                   const Settlement& y) {
    const auto it = diplomacy.settlement_relations.find({x.id, y.id});
    return it == diplomacy.settlement_relations.end() ? SettlementRelation{} : it->second;
}

}  // namespace halvane
