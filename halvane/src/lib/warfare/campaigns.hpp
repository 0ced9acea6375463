#pragma once
// Armies: planning an attack on the nearest enemy, mustering it with its
// provisions and allied contingents, feeding it on the march, armies meeting
// on the road, and arrival.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "halvane/src/lib/warfare/context.hpp"
#include "halvane/src/lib/warfare/warfare_state.hpp"

namespace halvane {

// Troops of the settlement in campaigns and allied contingents; saturates.
std::uint16_t committed_troops(const WarfareState& warfare, SettlementId settlement);

// The reserve less what is committed, never below 0.
std::uint16_t available_reserve(const WarfareState& warfare, const WarContext& war, const Settlement& settlement);

// Days on the road: ceil(distance / ((12 militarism + 18) km a day)), at least 1.
std::uint64_t travel_days(float distance_chunks, float militarism);

// The contingents that the attacked civilisation's defensive-pact partners
// send, one settlement at a time in engine order: a quarter of each one's
// free reserve.
class AlliedContingents {
public:
    AlliedContingents(const WarfareState& warfare, const WarContext& war, SettlementId origin, SettlementId target,
                      CivilisationId target_civilisation);
    std::optional<AlliedContingent> next();

private:
    const WarfareState& warfare_;
    const WarContext& war_;
    SettlementId origin_;
    SettlementId target_;
    CivilisationId target_civilisation_;
    std::size_t position_ = 0;
};

// What a settlement's planning comes to: an attack, or why there is none.
enum class PlanOutcome : std::uint8_t {
    Attack,
    NoTarget,         // no enemy settlement that can defend itself
    AlreadyMarching,  // an army or an order of its own is on the way there
    NoForce,          // no free reserve to send
    TooWeak,          // less than 60 % of the target's defence
};
struct AttackPlan {
    PlanOutcome outcome = PlanOutcome::NoTarget;
    AttackOrder order;  // the target and force, when there is a target
};
// The attack the settlement of `civ` would plan today against the nearest
// enemy settlement, whatever its staggered day.
AttackPlan attack_plan(const WarfareState& warfare, const WarContext& war, const Civilisation& civ,
                       const Settlement& s);

// Settlements on their staggered day plan against the nearest enemy.
void plan_campaigns(WarfareState& warfare, WarContext& war);
// Today's attack orders become campaigns.
void muster_campaigns(WarfareState& warfare, WarContext& war);
// Each marching army eats its daily ration from home.
void supply_campaigns(WarfareState& warfare, WarContext& war);
// Opposing armies whose paths have crossed fight today.
void intercept_campaigns(WarfareState& warfare, std::uint64_t today);
// The campaigns due today or earlier, taken out of the list in order.
std::vector<Campaign> take_arrivals(WarfareState& warfare, std::uint64_t today);

}  // namespace halvane
