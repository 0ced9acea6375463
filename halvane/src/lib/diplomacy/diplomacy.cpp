/*
 * Carries out diplomatic actions between settlements and keeps the opinions, treaties and
 * proposals they change. Actions wait in DiplomacyState::pending_actions until run_diplomacy
 * empties the queue; each valid one goes through apply_action, has its figures clamped and ends as
 * an entry in recent_events. Settlement records and civilisation relations are directional, and an
 * action changes the target's view of the actor. choose_action only suggests an action from the
 * current opinion and culture, and leaves queueing it to the caller. The read functions work on
 * stored state without altering it.
 */
#include "halvane/src/lib/diplomacy/diplomacy.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "halvane/src/lib/utils/clamp.hpp"
#include "halvane/src/lib/utils/float_text.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::diplomacy";
// Peace counts as recent from the day it is made through day 364 after it; on day 365 war can be
// declared again.
constexpr std::uint64_t kPeaceMemoryDays = 365;
// Converts claimed_ground_km to the unit in which settlement_relation_view measures distance.
constexpr float kCellsPerKm = 31.25f;
// How far one decay_relations call moves a historical opinion towards zero.
constexpr float kDecayStep = 0.05f;

// Indexed by the tag's numeric value, so the order has to follow the enum. Too many names fail to
// compile, but too few would leave null pointers at the end, so a new tag needs its name added in
// the same place.
constexpr std::array<const char*, kDiplomaticEventKindCount> kEventNames = {
    "Praised", "Insulted", "AidSent", "AidRefused", "TradeAccessGranted", "TradeAccessRevoked", "BordersOpened",
    "BordersClosed", "DefensivePactFormed", "DefensivePactProposed", "DefensivePactRejected",
    "NonAggressionPactProposed", "NonAggressionPactRejected", "TradeAccessProposed", "TradeAccessRejected",
    "DefensivePactBroken", "NonAggressionPactFormed", "NonAggressionPactBroken", "WarDeclared", "PeaceMade",
    "BattleResolved", "TributeEstablished", "TributePaid", "GoodsTributePaid", "SettlementAnnexed",
    "CulturalAssimilationCompleted", "SettlementLiberated", "OccupationCostPaid", "ExpeditionDispatched",
    "ExpeditionLost", "ColonyFounded", "TerritorialEncroachment", "ColonialLevyPaid", "ColonialLevyRefused",
    "MutualAidSent", "IndependenceGranted", "IndependenceDeclared", "JoinedRebellion",
};

// Indexed by the charter's numeric value, so this order has to follow that enum as well.
constexpr std::array<const char*, 6> kCharterNames = {"Crown", "Province", "Vassal", "Company", "Kin", "Free"};

// The payload fields keep their defaults; a case that has a magnitude to report fills it in
// afterwards.
DiplomaticEventKind kind_of(DiplomaticEventTag tag) {
    DiplomaticEventKind k;
    k.tag = tag;
    return k;
}

// A day later than today gives 0 instead of wrapping round to a huge unsigned number.
std::uint64_t days_since(std::uint64_t today, std::uint64_t day) { return day > today ? 0 : today - day; }

// Changes one action makes to the target's record of the actor and to the
// target civilisation's historical opinion of the actor's.
struct Effect {
    float regard = 0.0f;
    float cooperation = 0.0f;
    float threat = 0.0f;
    float grievance = 0.0f;
    float obligation = 0.0f;
    float historical = 0.0f;
};

// Adds without clamping, so an action may call it more than once and have the sum limited only at
// the end, by clamp_record.
void apply(const Effect& e, SettlementRelation& record, CivRelation& relation) {
    record.regard += e.regard;
    record.cooperation += e.cooperation;
    record.threat += e.threat;
    record.grievance += e.grievance;
    record.obligation += e.obligation;
    relation.historical += e.historical;
}

// Runs once after each action. The ranges differ: regard, cooperation and historical opinion can
// be negative, proximity is only ever a penalty from -1 to 0, and threat, grievance and obligation
// start at 0.
void clamp_record(SettlementRelation& r, CivRelation& relation) {
    r.regard = clamp_min_max(r.regard, -1.0f, 1.0f);
    r.cooperation = clamp_min_max(r.cooperation, -1.0f, 1.0f);
    r.proximity = clamp_min_max(r.proximity, -1.0f, 0.0f);
    r.threat = clamp_min_max(r.threat, 0.0f, 1.0f);
    r.grievance = clamp_min_max(r.grievance, 0.0f, 1.0f);
    r.obligation = clamp_min_max(r.obligation, 0.0f, 1.0f);
    relation.historical = clamp_min_max(relation.historical, -1.0f, 1.0f);
}

// Accepting the target's proposal: found, it sets the flag and raises
// cooperation; without one it is a rejection that changes nothing.
DiplomaticEventKind accept(bool found, std::uint8_t& flag, float cooperation, SettlementRelation& record,
                           DiplomaticEventTag formed, DiplomaticEventTag rejected) {
    // The caller has already removed the proposal by the time this runs, so accepting a second
    // time counts as a rejection.
    if (!found) return kind_of(rejected);
    flag = 1;
    if (cooperation != 0.0f) record.cooperation += cooperation;
    return kind_of(formed);
}

// One row of the effects table: changes the treaty, the record, the relation
// and the proposals, and gives the event kind.
DiplomaticEventKind apply_action(DiplomacyState& d, const PendingAction& p, TreatyFlags& treaty,
                                 SettlementRelation& record, CivRelation& relation) {
    using A = DiplomaticActionTag;
    using E = DiplomaticEventTag;
    // The proposal that the target made to the actor.
    const auto take = [&] { return take_proposal(d, p.target, p.actor); };
    // Each case returns its own event kind, so only a tag with no case reaches the fatal call
    // after the switch.
    switch (p.action.tag) {
        case A::Praise:
            apply({.regard = 0.06f, .cooperation = 0.02f, .historical = 0.01f}, record, relation);
            return kind_of(E::Praised);
        case A::Insult:
            apply({.regard = -0.12f, .cooperation = -0.04f, .grievance = 0.08f, .historical = -0.02f}, record, relation);
            return kind_of(E::Insulted);
        case A::SendAid: {
            // Clamped first, so an oversized gift cannot buy more than the full effect, and the
            // event reports the clamped figure. A magnitude of 0.5 gives regard 0.14, cooperation
            // 0.10, obligation 0.05 and historical 0.02; even 0 still earns the fixed 0.08 and
            // 0.05.
            const float m = clamp_min_max(p.action.magnitude, 0.0f, 1.0f);
            apply({.regard = 0.12f * m + 0.08f, .cooperation = 0.1f * m + 0.05f, .obligation = 0.1f * m,
                   .historical = 0.04f * m},
                  record, relation);
            DiplomaticEventKind k = kind_of(E::AidSent);
            k.magnitude = m;
            return k;
        }
        case A::RefuseAid:
            apply({.regard = -0.08f, .cooperation = -0.12f, .grievance = 0.06f, .historical = -0.02f}, record, relation);
            return kind_of(E::AidRefused);
        case A::GrantTradeAccess:
            treaty.trade_access = 1;
            return kind_of(E::TradeAccessGranted);
        case A::RevokeTradeAccess:
            treaty.trade_access = 0;
            apply({.cooperation = -0.05f}, record, relation);
            return kind_of(E::TradeAccessRevoked);
        case A::OpenBorders:
            treaty.open_borders = 1;
            return kind_of(E::BordersOpened);
        case A::CloseBorders:
            treaty.open_borders = 0;
            apply({.cooperation = -0.04f}, record, relation);
            return kind_of(E::BordersClosed);
        case A::FormDefensivePact:
            treaty.defensive_pact = 1;
            apply({.cooperation = 0.08f}, record, relation);
            return kind_of(E::DefensivePactFormed);
        case A::ProposeDefensivePact:
            // Only stores the offer, filed from actor to target. The treaty stays as it is until
            // the other side answers.
            add_proposal(d, p.actor, p.target, DiplomaticAction{A::FormDefensivePact});
            return kind_of(E::DefensivePactProposed);
        case A::AcceptDefensivePact:
            return accept(take().has_value(), treaty.defensive_pact, 0.08f, record, E::DefensivePactFormed,
                          E::DefensivePactRejected);
        case A::RejectDefensivePact:
            // Called for its side effect of withdrawing the offer; the result is not needed.
            // Cooperation drops whether or not an offer was there.
            take();
            apply({.cooperation = -0.03f}, record, relation);
            return kind_of(E::DefensivePactRejected);
        case A::ProposeNonAggressionPact:
            add_proposal(d, p.actor, p.target, DiplomaticAction{A::FormNonAggressionPact});
            return kind_of(E::NonAggressionPactProposed);
        case A::AcceptNonAggressionPact:
            return accept(take().has_value(), treaty.non_aggression_pact, 0.06f, record, E::NonAggressionPactFormed,
                          E::NonAggressionPactRejected);
        case A::RejectNonAggressionPact:
            take();
            return kind_of(E::NonAggressionPactRejected);
        case A::ProposeTradeAccess:
            add_proposal(d, p.actor, p.target, DiplomaticAction{A::GrantTradeAccess});
            return kind_of(E::TradeAccessProposed);
        case A::AcceptTradeAccess:
            return accept(take().has_value(), treaty.trade_access, 0.0f, record, E::TradeAccessGranted,
                          E::TradeAccessRejected);
        case A::RejectTradeAccess:
            take();
            return kind_of(E::TradeAccessRejected);
        case A::BreakDefensivePact:
            treaty.defensive_pact = 0;
            apply({.cooperation = -0.25f, .grievance = 0.2f, .historical = -0.08f}, record, relation);
            return kind_of(E::DefensivePactBroken);
        case A::FormNonAggressionPact:
            treaty.non_aggression_pact = 1;
            apply({.cooperation = 0.06f}, record, relation);
            return kind_of(E::NonAggressionPactFormed);
        case A::BreakNonAggressionPact:
            treaty.non_aggression_pact = 0;
            apply({.cooperation = -0.2f, .grievance = 0.18f, .historical = -0.06f}, record, relation);
            return kind_of(E::NonAggressionPactBroken);
        case A::Encroach:
            apply({.regard = -0.22f, .cooperation = -0.08f, .threat = 0.1f, .grievance = 0.3f, .historical = -0.07f},
                  record, relation);
            return kind_of(E::TerritorialEncroachment);
        case A::DeclareWar:
            // Breaking a pact to go to war is a breach on top of the war.
            if (treaty.non_aggression_pact) apply({.cooperation = -0.3f, .grievance = 0.25f, .historical = -0.1f}, record, relation);
            // Overwrites the whole set, so trade access, open borders and both pacts end with the
            // declaration. The test for a non-aggression pact has to come before this, while the
            // old flag can still be read. With such a pact the grievance added is 0.25 + 0.35 =
            // 0.6, without it 0.35.
            treaty = TreatyFlags{1, 0, 0, 0, 0};
            apply({.regard = -0.35f, .threat = 0.2f, .grievance = 0.35f}, record, relation);
            return kind_of(E::WarDeclared);
        case A::MakePeace:
            // Ends the war and nothing more: pacts and access lost at the declaration have to be
            // agreed anew.
            treaty.at_war = 0;
            return kind_of(E::PeaceMade);
    }
    platform::fatal("unknown diplomatic action");
}

// Limits the log to these kinds; the others are still kept as events.
bool logged_kind(DiplomaticEventTag tag) {
    return tag == DiplomaticEventTag::WarDeclared || tag == DiplomaticEventTag::PeaceMade ||
           tag == DiplomaticEventTag::TerritorialEncroachment;
}

}  // namespace

std::string diplomatic_event_name(DiplomaticEventTag tag) {
    const auto index = static_cast<std::size_t>(tag);
    // A value beyond the table becomes text with its number, so an unknown tag can still be
    // printed.
    return index < kEventNames.size() ? std::string(kEventNames[index]) : fmt::format("Unknown({})", index);
}

std::string diplomatic_event_text(const DiplomaticEventKind& k) {
    const std::string name = diplomatic_event_name(k.tag);
    using E = DiplomaticEventTag;
    const auto f = float_debug_text;
    // Kinds with details print them in braces after the name, as in "TributePaid { amount: 40 }";
    // the doubled braces are how fmt writes a literal one. Kinds without a case print the name
    // alone.
    switch (k.tag) {
        case E::AidSent: return fmt::format("{} {{ magnitude: {} }}", name, f(k.magnitude));
        case E::BattleResolved:
            return fmt::format("{} {{ attacker_won: {}, attackers_lost: {}, defenders_lost: {}, ruins: {} }}", name,
                               k.attacker_won, k.attackers_lost, k.defenders_lost, k.ruins);
        case E::TributeEstablished:
        case E::TributePaid:
        case E::OccupationCostPaid: return fmt::format("{} {{ amount: {} }}", name, k.amount);
        case E::GoodsTributePaid:
        case E::MutualAidSent: return fmt::format("{} {{ quantity: {} }}", name, f(k.quantity));
        case E::SettlementAnnexed: return fmt::format("{} {{ cultural_replacement: {} }}", name, k.cultural_replacement);
        case E::ExpeditionDispatched:
            return fmt::format("{} {{ settlers: {}, motive: \"{}\" }}", name, k.settlers, k.motive);
        case E::ExpeditionLost: return fmt::format("{} {{ survivors: {} }}", name, k.survivors);
        case E::ColonyFounded: {
            // Checked against the table before use, since the charter is cast straight from its
            // enum to an index.
            const auto c = static_cast<std::size_t>(k.charter);
            return fmt::format("{} {{ settlers: {}, charter: {} }}", name, k.settlers,
                               c < kCharterNames.size() ? kCharterNames[c] : "Unknown");
        }
        case E::ColonialLevyPaid: return fmt::format("{} {{ amount: {}, goods: {} }}", name, k.amount, f(k.goods));
        case E::ColonialLevyRefused: return fmt::format("{} {{ arrears: {} }}", name, k.arrears);
        default: return name;
    }
}

float opinion(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b) {
    // Within one civilisation the opinion is a fixed 0.6 and no stored relation is consulted.
    if (a == b) return 0.6f;
    const auto it = diplomacy.relations.find({a, b});
    if (it == diplomacy.relations.end()) return 0.0f;
    // Reads how a sees b, which may differ from how b sees a. The sum is not clamped here; the
    // callers in this file limit it to -1 to 1.
    return it->second.natural + it->second.historical + it->second.strategic;
}

SettlementRelation settlement_relation_view(const DiplomacyState& diplomacy, const Settlement& x, const Settlement& y) {
    const auto it = diplomacy.settlement_relations.find({x.id, y.id});
    // A copy, or a blank record if the two have had no dealings, so that looking at a relation
    // neither creates nor alters one.
    SettlementRelation view = it == diplomacy.settlement_relations.end() ? SettlementRelation{} : it->second;
    const float distance = chunk_distance(x, y);
    const float reach = x.colonisation.claimed_ground_km * kCellsPerKm;
    // The penalty grows as y gets closer, measured against x's own claimed ground, so the two
    // directions can differ. At a quarter of the reach it is -0.35 x 0.75 = -0.2625, and from the
    // full reach outwards it is 0.
    view.proximity = std::max(-1.0f, -0.35f * clamp_min_max(1.0f - distance / reach, 0.0f, 1.0f));
    const float o = clamp_min_max(opinion(diplomacy, x.civilisation, y.civilisation), -1.0f, 1.0f);
    // Stored regard is only an adjustment on top of the civilisations' opinion and the proximity
    // penalty. An adjustment of 0.1, an opinion of 0.6 and a penalty of -0.175 show as 0.525.
    // Proximity has to be set before this line.
    view.regard = clamp_min_max(view.regard + o + view.proximity, -1.0f, 1.0f);
    return view;
}

bool recent_peace(const DiplomacyState& diplomacy, CivilisationId a, CivilisationId b, std::uint64_t today) {
    const auto it = diplomacy.peace_made.find(treaty_key(a, b));
    // A pair that has no peace on file is not recent. A peace dated after today counts as 0 days
    // old and so as recent.
    return it != diplomacy.peace_made.end() && days_since(today, it->second) < kPeaceMemoryDays;
}

std::optional<DiplomaticAction> choose_action(const DiplomacyState& diplomacy, CivilisationId /*civilisation*/,
                                              const pellmark::Culture& culture, const Settlement& capital,
                                              const Settlement& neighbour, std::uint64_t today) {
    // Both sides are taken from the two settlements; the civilisation argument is not used.
    const CivilisationId c = capital.civilisation;
    const CivilisationId n = neighbour.civilisation;
    const auto& v = culture.values;
    const float o = clamp_min_max(opinion(diplomacy, c, n), -1.0f, 1.0f);
    const auto treaty = diplomacy.treaties.find(treaty_key(c, n));
    const bool war = treaty != diplomacy.treaties.end() && treaty->second.at_war;
    using A = DiplomaticActionTag;
    // The tests run from the strongest reaction to the mildest and the first match wins. An
    // opinion of -0.6 leads to war only with militarism and expansionism of at least 0.7, no
    // current war and no recent peace; otherwise it falls through to an insult.
    if (o <= -0.55f && v.militarism >= 0.7f && v.expansionism >= 0.7f && !war && !recent_peace(diplomacy, c, n, today)) {
        return DiplomaticAction{A::DeclareWar};
    }
    if (o <= -0.25f) return DiplomaticAction{A::Insult};
    // An opinion of 0.6 with collectivism 0.5 misses this test but can still end in praise below,
    // if openness is at least 0.5. Opinions between -0.25 and 0.15 lead to no action.
    if (o >= 0.55f && v.collectivism >= 0.6f) return DiplomaticAction{A::FormDefensivePact};
    if (o >= 0.15f && v.openness >= 0.5f) return DiplomaticAction{A::Praise};
    return std::nullopt;
}

void run_diplomacy(const std::vector<Settlement>& settlements, DiplomacyState& d, std::uint64_t today) {
    // Most days nothing is pending: the walk below reads every settlement,
    // whose data sit cold in the caches of the threads that ran their days.
    if (d.pending_actions.empty()) return;
    std::map<SettlementId, CivilisationId> civilisation_of;
    // The first settlement with an id answers for it.
    for (const Settlement& s : settlements) civilisation_of.try_emplace(s.id, s.civilisation);

    // The queue is emptied before the walk, so an action gets a single attempt: those skipped
    // below are dropped, not kept for another day.
    const std::vector<PendingAction> pending = std::exchange(d.pending_actions, {});
    for (const PendingAction& p : pending) {
        const auto actor = civilisation_of.find(p.actor);
        const auto target = civilisation_of.find(p.target);
        // A settlement that is no longer in the list can neither act nor be acted on, and the
        // action leaves no event.
        if (actor == civilisation_of.end() || target == civilisation_of.end()) continue;
        // When between is set it names the two civilisations in place of the settlements' own, and
        // then one settlement may stand as both actor and target. What must differ is the
        // civilisations in that case, and the settlements otherwise.
        if (p.between ? p.between->first == p.between->second : p.actor == p.target) continue;
        const CivilisationId a = p.between ? p.between->first : actor->second;
        const CivilisationId t = p.between ? p.between->second : target->second;
        // A declaration between sides already at war, or that made peace
        // less than a year ago, changes nothing.
        if (p.action.tag == DiplomaticActionTag::DeclareWar) {
            // Looked up with find, so a declaration that is dropped does not leave an empty treaty
            // behind.
            const auto current = d.treaties.find(treaty_key(a, t));
            if (current != d.treaties.end() && current->second.at_war) continue;
            if (recent_peace(d, a, t, today)) continue;
        }

        // A side named by the other side's settlement has no record of its own.
        SettlementRelation unrecorded;
        SettlementRelation& record = p.actor == p.target ? unrecorded : d.settlement_relations[{p.target, p.actor}];
        // Counts as contact whatever the outcome, even for a rejected proposal.
        record.last_contact = today;
        TreatyFlags& treaty = d.treaties[treaty_key(a, t)];
        // Target first, then actor: this is the target civilisation's opinion of the actor's. The
        // treaty above is shared by the pair instead.
        CivRelation& relation = d.relations[{t, a}];
        const DiplomaticEventKind kind = apply_action(d, p, treaty, record, relation);
        clamp_record(record, relation);
        // Starts the year in which recent_peace holds back a new declaration. A later peace
        // replaces the earlier date.
        if (kind.tag == DiplomaticEventTag::PeaceMade) d.peace_made.insert_or_assign(treaty_key(a, t), today);

        if (logged_kind(kind.tag)) {
            platform::log::info(kTarget, "diplomatic event",
                                {{"day", today},
                                 {"actor_civilisation", a},
                                 {"target_civilisation", t},
                                 {"kind", diplomatic_event_text(kind)}});
        }
        // Stores the civilisations the action was applied to, which are those from between when it
        // is set.
        append_event(d, DiplomaticEvent{kind, today, p.actor, p.target, a, t});
    }
}

void decay_relations(DiplomacyState& diplomacy) {
    for (auto& [key, relation] : diplomacy.relations) {
        // While two civilisations are at war their historical opinions are frozen; fading resumes
        // once at_war is cleared.
        const auto treaty = diplomacy.treaties.find(treaty_key(key.first, key.second));
        if (treaty != diplomacy.treaties.end() && treaty->second.at_war) continue;
        float& h = relation.historical;
        // Moves towards zero from either side and stops there instead of crossing it: 0.12 becomes
        // 0.07, then 0.02, then 0, and -0.03 becomes 0 at once.
        h = h > 0.0f ? std::max(h - kDecayStep, 0.0f) : std::min(h + kDecayStep, 0.0f);
    }
}

void append_event(DiplomacyState& diplomacy, const DiplomaticEvent& event) {
    // Added at the back and trimmed from the front, so the oldest events go first once the
    // capacity is passed.
    diplomacy.recent_events.push_back(event);
    while (diplomacy.recent_events.size() > kRecentEventCapacity) diplomacy.recent_events.pop_front();
}

void add_proposal(DiplomacyState& diplomacy, SettlementId proposer, SettlementId receiver, DiplomaticAction action) {
    // There is one open proposal for each proposer and receiver, so a newer one replaces an
    // unanswered one even if it offers something else. The opposite direction has its own entry.
    diplomacy.proposals.insert_or_assign({proposer, receiver}, action);
}

std::optional<DiplomaticAction> take_proposal(DiplomacyState& diplomacy, SettlementId proposer, SettlementId receiver) {
    const auto it = diplomacy.proposals.find({proposer, receiver});
    if (it == diplomacy.proposals.end()) return std::nullopt;
    // Copied before the erase, which destroys the stored action. Removing it here is what lets a
    // proposal be answered only once.
    const DiplomaticAction action = it->second;
    diplomacy.proposals.erase(it);
    return action;
}

}  // namespace halvane
