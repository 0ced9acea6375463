#include "halvane/src/lib/warfare/warfare.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "halvane/src/lib/warfare/battle.hpp"
#include "halvane/src/lib/warfare/campaigns.hpp"
#include "halvane/src/lib/warfare/context.hpp"
#include "halvane/src/lib/warfare/tribute.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kReviewPeriod = 30;
constexpr float kIdleWeariness = 0.02f;

float peace_threshold(const Civilisation& c) { return 0.45f * c.culture.values.militarism + 0.25f; }

std::optional<CivilisationId> civilisation_of(const std::vector<Settlement>& settlements, SettlementId id) {
    for (const Settlement& s : settlements) {
        if (s.id == id) return s.civilisation;
    }
    return std::nullopt;
}

bool fighting_between(const WarfareState& warfare, const std::vector<Settlement>& settlements, CivilisationId a,
                      CivilisationId b) {
    const auto between = [&](SettlementId origin, SettlementId target) {
        const auto o = civilisation_of(settlements, origin);
        const auto t = civilisation_of(settlements, target);
        return o && t && ((*o == a && *t == b) || (*o == b && *t == a));
    };
    return std::ranges::any_of(warfare.campaigns, [&](const Campaign& c) { return between(c.origin, c.target); }) ||
           std::ranges::any_of(warfare.attack_orders, [&](const AttackOrder& o) { return between(o.origin, o.target); });
}

// The one who speaks for a civilisation: its first settlement with people.
const Settlement* envoy_of(const std::vector<Settlement>& settlements, CivilisationId c) {
    const auto it = std::ranges::find_if(
        settlements, [c](const Settlement& s) { return s.civilisation == c && !s.population.citizens.empty(); });
    return it == settlements.end() ? nullptr : &*it;
}

}  // namespace

void prune_warfare(WarfareState& warfare, const std::vector<Settlement>& settlements) {
    if (warfare.attack_orders.empty() && warfare.campaigns.empty() && warfare.tributes.empty() &&
        warfare.occupations.empty()) {
        return;
    }
    std::set<SettlementId> alive;
    for (const Settlement& s : settlements) {
        if (!s.population.citizens.empty()) alive.insert(s.id);
    }
    const auto dead = [&](SettlementId id) { return !alive.contains(id); };
    std::erase_if(warfare.attack_orders, [&](const AttackOrder& o) { return dead(o.origin) || dead(o.target); });
    std::erase_if(warfare.campaigns, [&](const Campaign& c) { return dead(c.origin) || dead(c.target); });
    std::erase_if(warfare.tributes, [&](const TributeAgreement& t) { return dead(t.payer) || dead(t.receiver); });
    std::erase_if(warfare.occupations, [&](const Occupation& o) { return dead(o.settlement); });
}

void review_war_exhaustion(WarfareState& warfare, std::uint64_t today, const std::vector<Settlement>& settlements,
                           DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations) {
    if (today == 0 || today % kReviewPeriod != 0) return;
    std::set<CivilisationId> owners;
    for (const Settlement& s : settlements) owners.insert(s.civilisation);
    for (auto a = owners.begin(); a != owners.end(); ++a) {
        for (auto b = std::next(a); b != owners.end(); ++b) {
            if (!at_war(diplomacy, *a, *b)) continue;
            const Civilisation* ca = find_civilisation(civilisations, *a);
            const Civilisation* cb = find_civilisation(civilisations, *b);
            if (!ca || !cb || fighting_between(warfare, settlements, *a, *b)) continue;
            float& ab = warfare.war_exhaustion[{*a, *b}];
            float& ba = warfare.war_exhaustion[{*b, *a}];
            ab += kIdleWeariness;
            ba += kIdleWeariness;
            if (ab < peace_threshold(*ca) || ba < peace_threshold(*cb)) continue;
            // A side with nobody left cannot make peace; its weariness stays.
            const Settlement* from = envoy_of(settlements, *a);
            const Settlement* to = envoy_of(settlements, *b);
            if (!from || !to) continue;
            diplomacy.pending_actions.push_back(
                PendingAction{DiplomaticAction{DiplomaticActionTag::MakePeace}, from->id, to->id});
            ab = 0.0f;
            ba = 0.0f;
        }
    }
}

void run_warfare(WarfareState& warfare, std::uint64_t today, std::vector<Settlement>& settlements,
                 DiplomacyState& diplomacy, const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                 const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds,
                 const std::vector<Civilisation>& civilisations) {
    WarContext war{today, settlements, diplomacy, goods, kinds, civilisations};
    prune_warfare(warfare, settlements);
    collect_tribute(warfare, war);
    keep_occupations(warfare, war);
    review_war_exhaustion(warfare, today, settlements, diplomacy, civilisations);
    plan_campaigns(warfare, war);
    muster_campaigns(warfare, war);
    supply_campaigns(warfare, war);
    intercept_campaigns(warfare, today);
    resolve_battles(warfare, war, take_arrivals(warfare, today));
}

}  // namespace halvane
