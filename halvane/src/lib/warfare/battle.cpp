/*
 * Resolves arrived campaigns one after another, changing the settlements, the tributes, the
 * occupations and the war exhaustion as it goes. A battle first looks up both sides and stops
 * without effect if they are not at war, then weighs attack against defence, removes the dead, and
 * settles a victory by annexation or tribute. Events, refugees, exhaustion and allied losses
 * follow from that result. Because each battle works on the state left by the one before, the
 * order of the campaigns matters, and values needed from before an annexation are copied before it
 * happens.
 */
#include "halvane/src/lib/warfare/battle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "halvane/src/lib/settlement/emigration.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::warfare";
constexpr std::uint64_t kTributePeriod = 30;
constexpr float kTributeFood = 10.0f;

// ceil(x) as a casualty count: saturated to 16 bits, at least 1.
std::uint16_t casualty_count(float x) {
    return std::max<std::uint16_t>(platform::saturating_cast<std::uint16_t>(std::ceil(x)), 1);
}

// The first arrival running the other way on the same day, if any.
const Campaign* opposite_arrival(const std::vector<Campaign>& arrived, const Campaign& c) {
    for (const Campaign& o : arrived) {
        if (o.origin == c.target && o.target == c.origin && o.arrival_day == c.arrival_day) return &o;
    }
    return nullptr;
}

// The settlement nearest the defender that is neither side.
Settlement* refuge_for(std::vector<Settlement>& settlements, const Settlement& attacker, const Settlement& defender) {
    Settlement* best = nullptr;
    std::int64_t best_d = 0;
    for (Settlement& s : settlements) {
        if (s.id == attacker.id || s.id == defender.id) continue;
        const std::int64_t d = squared_chunk_distance(s, defender);
        if (!best || d < best_d) {
            best = &s;
            best_d = d;
        }
    }
    return best;
}

// Sums help from settlements whose civilisation has a defensive pact with the defender's. The
// defender's own civilisation adds nothing here. An ally worth 120 in defence brings 0.35 x 120 =
// 42.
float allied_support(const WarContext& war, const Settlement& attacker, const Settlement& defender) {
    float support = 0.0f;
    for (const Settlement& s : war.settlements) {
        if (s.id == attacker.id || s.id == defender.id || s.civilisation == defender.civilisation) continue;
        if (!defensive_pact(war.diplomacy, s.civilisation, defender.civilisation)) continue;
        support += 0.35f * defence_value(strength_of(war, s));
    }
    return support;
}

float annexation_score(const pellmark::CulturalValues& a, const pellmark::CulturalValues& d) {
    return 0.55f * a.expansionism + 0.2f * a.hierarchy + 0.15f * (1.0f - a.openness) - 0.45f * d.tradition -
           0.25f * d.collectivism;
}

// Keeps one agreement for a payer and receiver: a repeated victory overwrites the amount, clears
// the missed count and restarts the 30 days, leaving the other terms as they were. Only a new pair
// gets an entry with the food terms.
void renew_tribute(WarfareState& warfare, const WarContext& war, SettlementId payer, SettlementId receiver,
                   std::int64_t amount) {
    for (TributeAgreement& t : warfare.tributes) {
        if (t.payer == payer && t.receiver == receiver) {
            t.amount = amount;
            t.next_due_day = war.today + kTributePeriod;
            t.missed = 0;
            return;
        }
    }
    warfare.tributes.push_back(TributeAgreement{payer, receiver, amount, war.goods.position("food"), kTributeFood,
                                                war.today + kTributePeriod, 0});
}

// Drops an earlier occupation of the settlement, whoever held it, so that this function leaves one
// entry for it, starting again from 0.
void begin_occupation(WarfareState& warfare, SettlementId settlement, CivilisationId occupier, CivilisationId former) {
    std::erase_if(warfare.occupations, [&](const Occupation& o) { return o.settlement == settlement; });
    warfare.occupations.push_back(Occupation{settlement, occupier, former, 0.0f});
}

void fight(WarfareState& warfare, WarContext& war, const Campaign& c) {
    Settlement* attacker = find_settlement(war.settlements, c.origin);
    Settlement* defender = find_settlement(war.settlements, c.target);
    if (!attacker || !defender || attacker == defender) return;
    // This pointer, like the two above, points into the settlements vector, so nothing may add or
    // remove settlements before the refugees are housed.
    Settlement* refuge = refuge_for(war.settlements, *attacker, *defender);
    // Copied now because an annexation may replace the culture, while the refugees must carry
    // their old one with them.
    const pellmark::Culture defender_culture = defender->culture;
    const Civilisation* civ = find_civilisation(war.civilisations, attacker->civilisation);
    if (!civ) return;
    const float allies = allied_support(war, *attacker, *defender);
    // An earlier battle of the same day may have annexed the target already; such a campaign ends
    // here with no losses and no event.
    if (attacker->civilisation == defender->civilisation) return;
    if (!at_war(war.diplomacy, attacker->civilisation, defender->civilisation)) return;

    const MilitaryStrength a = strength_of(war, *attacker);
    const MilitaryStrength d = strength_of(war, *defender);
    // What is still at home caps what the campaign can field.
    const float attack = (0.55f * c.supply + 0.45f) * ((clamp_min_max(c.equipment, 0.0f, 1.0f) * 0.5f + 0.5f) *
                                                           static_cast<float>(std::min(c.force, a.reserve)) +
                                                       0.75f * static_cast<float>(std::min(c.force, a.guards)));
    const float defence = (defence_value(d) + allies) * 1.05f;
    // A tie goes to the defender, so nothing against nothing is a defeat.
    const bool won = attack > defence;

    const auto force = static_cast<float>(c.force);
    // Losses are reckoned from the force that was sent, even where the home reserve capped the
    // attack. The count removed can be smaller than the count asked for, so events and exhaustion
    // use the returned one.
    const Casualties attacker_losses =
        remove_casualties(*attacker, casualty_count((won ? 0.2f : 0.45f) * force), 0, war.kinds);
    const auto reserve = static_cast<float>(strength_of(war, *defender).reserve);
    // The defender loses a share of its reserve, at least one even when that is 0. Only a victory
    // allows buildings to be ruined, two at most.
    const Casualties defender_losses =
        remove_casualties(*defender, casualty_count((won ? 0.45f : 0.18f) * reserve), won ? 2 : 0, war.kinds);
    const auto attackers_lost = static_cast<std::uint16_t>(attacker_losses.removed);
    const auto defenders_lost = static_cast<std::uint16_t>(defender_losses.removed);
    const std::uint64_t ruins = defender_losses.ruined;

    const CivilisationId attacker_civ = attacker->civilisation;
    const CivilisationId defender_civ = defender->civilisation;  // before any annexation
    // Empty means no annexation, false an annexation that keeps the defender's culture, true one
    // that replaces it.
    std::optional<bool> annexed;  // with cultural replacement
    std::int64_t tribute = 0;
    if (won) {
        const auto& av = civ->culture.values;
        const auto& dv = defender->culture.values;
        if (annexation_score(av, dv) >= 0.55f) {
            // Decided before the adoption, since dv refers to the culture that a replacement
            // overwrites.
            annexed = av.hierarchy * (1.0f - av.openness) * (1.0f - dv.tradition) >= 0.2f;
            adopt_civilisation(*defender, *civ, *annexed);
        } else {
            // Private property of 0.5 gives 37.5 + 25 = 62.5, rounded to 63.
            tribute = platform::round_to<std::int64_t>(75.0f * av.private_property + 25.0f);
        }
    }

    platform::log::info(kTarget, "battle resolved",
                        {{"day", war.today},
                         {"attacker", attacker->id.value},
                         {"defender", defender->id.value},
                         {"attacker_won", won},
                         {"attackers_lost", attackers_lost},
                         {"defenders_lost", defenders_lost},
                         {"ruins", ruins}});

    DiplomaticEventKind battle = event_kind(DiplomaticEventTag::BattleResolved);
    battle.attacker_won = won;
    battle.attackers_lost = attackers_lost;
    battle.defenders_lost = defenders_lost;
    battle.ruins = ruins;
    // Reads the civilisations as they stand now, so after an annexation the battle event names the
    // attacker's on both sides.
    record_event(war, battle, attacker->id, defender->id, attacker->civilisation, defender->civilisation);
    if (annexed) {
        DiplomaticEventKind k = event_kind(DiplomaticEventTag::SettlementAnnexed);
        k.cultural_replacement = *annexed;
        record_event(war, k, attacker->id, defender->id, attacker->civilisation, defender->civilisation);
    } else if (won) {
        DiplomaticEventKind k = event_kind(DiplomaticEventTag::TributeEstablished);
        k.amount = tribute;
        // The payer is the actor here, so the two sides are swapped compared with the battle
        // event.
        record_event(war, k, defender->id, attacker->id, defender->civilisation, attacker->civilisation);
    }

    // The count includes people displaced before this battle. Without a refuge they stay counted
    // at the defender.
    if (defender->displaced > 0 && refuge) {
        const std::uint32_t homeless = std::exchange(defender->displaced, 0);
        settle_newcomers(*refuge, homeless, defender_culture);
    }

    // Keyed by the side that suffers, then its enemy, using the civilisations from before the
    // annexation. Twenty attackers lost add 0.8.
    warfare.war_exhaustion[{attacker_civ, defender_civ}] += 0.04f * static_cast<float>(attackers_lost);
    warfare.war_exhaustion[{defender_civ, attacker_civ}] +=
        0.05f * static_cast<float>(defenders_lost) + 0.03f * static_cast<float>(ruins);

    // Contingents add nothing to the attack above, but their home settlements still bleed: 10
    // troops cost 2 after a victory and 4 after a defeat. A settlement that no longer exists is
    // skipped.
    for (const AlliedContingent& ally : c.allies) {
        Settlement* s = find_settlement(war.settlements, ally.settlement);
        if (!s) continue;
        remove_casualties(*s, casualty_count((won ? 0.2f : 0.35f) * static_cast<float>(ally.troops)), 0, war.kinds);
    }

    if (won && !annexed) renew_tribute(warfare, war, defender->id, attacker->id, tribute);
    if (annexed && !*annexed) begin_occupation(warfare, defender->id, attacker_civ, defender_civ);
}

}  // namespace

void adopt_civilisation(Settlement& settlement, const Civilisation& civilisation, bool replace_culture) {
    settlement.civilisation = civilisation.civilisation_id;
    if (!replace_culture) return;
    settlement.culture = civilisation.culture;
    // Must follow the assignment, as the policies are derived from the new culture.
    derive_settlement_policies(settlement);
}

void resolve_battles(WarfareState& warfare, WarContext& war, const std::vector<Campaign>& arrived) {
    for (const Campaign& c : arrived) {
        // Armies that met on the road fight one battle: the older one attacks.
        const Campaign* other = opposite_arrival(arrived, c);
        // Of campaigns 3 and 7 meeting head on, 7 is passed over and 3 fights as the attacker,
        // whichever comes first in the list.
        if (other && c.id > other->id) continue;
        fight(warfare, war, c);
    }
}

}  // namespace halvane
