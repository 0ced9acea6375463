/*
 * Collects tribute between settlements and runs each occupation's day. Both entry points first
 * weed out what no longer applies, then move money or goods between settlements and record events
 * in the diplomacy's history. Unpaid tribute can queue a declaration of war in the pending
 * actions, and an occupation ends by staleness, liberation or full assimilation.
 */
#include "halvane/src/lib/warfare/tribute.hpp"

#include <algorithm>
#include <cstdint>

#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/warfare/battle.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kTributePeriod = 30;
constexpr std::uint16_t kMissesBeforeWar = 3;
constexpr std::uint64_t kOccupationCostPeriod = 30;
constexpr std::uint64_t kLiberationPeriod = 180;

// Takes up to `wanted` out of the government's positive balance.
std::int64_t take_from_government(Settlement& s, std::int64_t wanted) {
    const Owner government = government_owner(s.id);
    const std::int64_t balance = balance_of(s.economy.accounts, government);
    // A government in debt pays nothing, and one with money pays at most its balance, so these
    // payments do not create debt.
    if (wanted <= 0 || balance <= 0) return 0;
    const std::int64_t paid = std::min(balance, wanted);
    credit_account(s.economy.accounts, government, -paid, false);
    return paid;
}

bool agreement_ended(const TributeAgreement& t, std::vector<Settlement>& settlements) {
    const Settlement* payer = find_settlement(settlements, t.payer);
    const Settlement* receiver = find_settlement(settlements, t.receiver);
    return !payer || !receiver || payer->civilisation == receiver->civilisation;
}

// Both lookups are dereferenced unchecked; collect_tribute must have erased agreements with a
// vanished party first.
void collect(TributeAgreement& t, WarContext& war) {
    Settlement& payer = *find_settlement(war.settlements, t.payer);
    Settlement& receiver = *find_settlement(war.settlements, t.receiver);
    const std::int64_t paid = take_from_government(payer, t.amount);
    credit_account(receiver.economy.accounts, government_owner(receiver.id), paid, false);
    payer.economy.money_flows.tribute_paid += paid;
    receiver.economy.money_flows.tribute_received += paid;
    float taken = 0.0f;
    if (t.goods) {
        float& own = stock_entry(payer, *t.goods);
        taken = std::min(own, t.goods_quantity);
        own -= taken;
        stock_entry(receiver, *t.goods) += taken;
        if (taken > 0.0f) {
            DiplomaticEventKind k = event_kind(DiplomaticEventTag::GoodsTributePaid);
            k.quantity = taken;
            record_event(war, k, payer.id, receiver.id, payer.civilisation, receiver.civilisation);
        }
    }
    DiplomaticEventKind k = event_kind(DiplomaticEventTag::TributePaid);
    k.amount = paid;
    record_event(war, k, payer.id, receiver.id, payer.civilisation, receiver.civilisation);

    // Any money or goods at all counts as payment and clears the misses, so only three empty
    // collections in a row queue a war, after which the count starts again.
    if (paid == 0 && !(taken > 0.0f)) {
        if (t.missed < 0xFFFF) ++t.missed;
        if (t.missed == kMissesBeforeWar) {
            war.diplomacy.pending_actions.push_back(
                PendingAction{DiplomaticAction{DiplomaticActionTag::DeclareWar}, receiver.id, payer.id});
            t.missed = 0;
        }
    } else {
        t.missed = 0;
    }
    // Counted from the due day, not from today: an agreement due on 60 but collected on 95 is next
    // due on 90, so the following call collects again.
    t.next_due_day += kTributePeriod;
}

// One day of one occupation; true when it ends.
bool occupation_day(Occupation& o, WarContext& war) {
    Settlement* s = find_settlement(war.settlements, o.settlement);
    const Civilisation* occupier = find_civilisation(war.civilisations, o.occupier);
    // Once the settlement has passed to someone else this occupation is stale:
    // it must not hand the settlement back to an earlier owner.
    if (!s || !occupier || s->civilisation != o.occupier) return true;

    const auto& own = s->culture.values;
    const auto& theirs = occupier->culture.values;
    const float resistance = 0.7f * own.tradition + 0.3f * own.collectivism;
    const float pressure = (1.0f - theirs.openness) * theirs.hierarchy;
    // Pressure from 0 to 1 gives a daily rate of 0.0001 to 0.001, so without resistance full
    // pressure needs about 1000 days to go from 0 to 1.
    const float rate = 0.0009f * pressure + 0.0001f;

    // Day 0 is a multiple of both periods and would otherwise charge costs at once.
    if (war.today != 0) {
        if (war.today % kOccupationCostPeriod == 0) {
            const auto cost = platform::round_to<std::int64_t>(30.0f * occupier->culture.government.centralization + 20.0f);
            const std::int64_t paid = take_from_government(*s, cost);
            s->economy.money_flows.occupation_costs += paid;
            DiplomaticEventKind k = event_kind(DiplomaticEventTag::OccupationCostPaid);
            k.amount = paid;
            record_event(war, k, s->id, s->id, o.former_owner, o.occupier);
            // This comes before the liberation test, and every 180th day is also a cost day, so a
            // short payment can bring 0.355 down to 0.345 and free the settlement that same day.
            if (paid < cost) o.assimilation = std::max(o.assimilation - 0.01f, 0.0f);
        }
        // The former owner must still exist, or the settlement would pass to an unknown
        // civilisation.
        if (resistance > pressure + 0.35f && war.today % kLiberationPeriod == 0 && o.assimilation < 0.35f &&
            find_civilisation(war.civilisations, o.former_owner)) {
            s->civilisation = o.former_owner;
            record_event(war, event_kind(DiplomaticEventTag::SettlementLiberated), s->id, s->id, o.former_owner,
                         o.occupier);
            return true;
        }
    }
    o.assimilation += (1.0f - 0.65f * resistance) * rate;
    if (o.assimilation >= 1.0f) {
        adopt_civilisation(*s, *occupier, true);
        record_event(war, event_kind(DiplomaticEventTag::CulturalAssimilationCompleted), s->id, s->id, o.occupier,
                     o.occupier);
        return true;
    }
    return false;
}

}  // namespace

void collect_tribute(WarfareState& warfare, WarContext& war) {
    std::erase_if(warfare.tributes, [&](const TributeAgreement& t) { return agreement_ended(t, war.settlements); });
    for (TributeAgreement& t : warfare.tributes) {
        if (t.next_due_day <= war.today) collect(t, war);
    }
}

void keep_occupations(WarfareState& warfare, WarContext& war) {
    std::vector<Occupation> kept;
    for (Occupation& o : warfare.occupations) {
        // Copied after the day has run, so the kept entry carries the new assimilation.
        if (!occupation_day(o, war)) kept.push_back(o);
    }
    warfare.occupations = std::move(kept);
}

}  // namespace halvane
