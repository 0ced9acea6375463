/*
 * Gives the warfare steps their shared lookups and small writes. The finders return null for an
 * unknown id, which callers use to drop orders, agreements or occupations whose settlement is
 * gone. Treaty questions go through one lookup, and events are stamped with the context's day.
 */
#include "halvane/src/lib/warfare/context.hpp"

#include <algorithm>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"

namespace halvane {
namespace {

// Uses find, so asking about a pair without a treaty adds no record; at_war and defensive_pact
// then both answer no.
const TreatyFlags* find_treaty(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b) {
    const auto it = diplomacy.treaties.find(treaty_key(a, b));
    return it == diplomacy.treaties.end() ? nullptr : &it->second;
}

}  // namespace

// The pointer leads into the vector itself, so writes change the real settlement, and it is void
// once the vector reallocates.
Settlement* find_settlement(std::vector<Settlement>& settlements, SettlementId id) {
    const std::optional<std::size_t> at = settlement_position(settlements, id);
    return at ? &settlements[*at] : nullptr;
}

const Civilisation* find_civilisation(const std::vector<Civilisation>& civilisations, CivilisationId id) {
    const auto it = std::ranges::find_if(civilisations, [id](const Civilisation& c) { return c.civilisation_id == id; });
    return it == civilisations.end() ? nullptr : &*it;
}

bool at_war(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b) {
    const TreatyFlags* t = find_treaty(diplomacy, a, b);
    return t && t->at_war != 0;
}

bool defensive_pact(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b) {
    const TreatyFlags* t = find_treaty(diplomacy, a, b);
    return t && t->defensive_pact != 0;
}

MilitaryStrength strength_of(const WarContext& war, const Settlement& settlement) {
    return military_strength(settlement, war.goods, war.kinds);
}

DiplomaticEventKind event_kind(DiplomaticEventTag tag) {
    DiplomaticEventKind kind;
    kind.tag = tag;
    return kind;
}

void record_event(WarContext& war, const DiplomaticEventKind& kind, SettlementId actor, SettlementId target,
                  CivilisationId actor_civilisation, CivilisationId target_civilisation) {
    append_event(war.diplomacy, DiplomaticEvent{kind, war.today, actor, target, actor_civilisation, target_civilisation});
}

float& stock_entry(Settlement& settlement, std::size_t good) { return settlement.economy.stocks[good]; }

}  // namespace halvane
