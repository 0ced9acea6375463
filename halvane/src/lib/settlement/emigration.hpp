#pragma once
// Bulk changes to a settlement's people for warfare and colonisation:
// households leaving as settlers, casualties of battle with ruined
// buildings, and newcomers arriving with a culture of their own.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_set.hpp"

namespace halvane {

// (female, age_days)
struct Settler {
    std::uint8_t female = 0;
    std::uint16_t age_days = 0;
    friend bool operator==(const Settler&, const Settler&) = default;
};

struct EmigrantHousehold {
    // Its couple, else its oldest man and oldest woman, else its two oldest
    // adults (one when there is only one); oldest first.
    std::vector<Settler> adults;
    std::vector<Settler> dependants;  // everyone else, oldest first
    friend bool operator==(const EmigrantHousehold&, const EmigrantHousehold&) = default;
};

struct EmigrantParty {
    std::vector<EmigrantHousehold> households;  // in emigration order
    pellmark::Culture culture;
    std::int64_t money = 0;
    friend bool operator==(const EmigrantParty&, const EmigrantParty&) = default;
};

struct Casualties {
    std::uint32_t removed = 0;
    std::uint32_t ruined = 0;
    friend bool operator==(const Casualties&, const Casualties&) = default;
};

// Households with a living adult, at most half of all households.
std::uint64_t emigrable_household_count(const Settlement& settlement);

// Up to `max_households` households leave with their balances: the poorest
// and hungriest first, or with `prefer_young` those with the youngest adults.
EmigrantParty emigrate_households(Settlement& settlement, std::uint64_t max_households, bool prefer_young,
                                  const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

// The lowest-numbered adults fall; the first one or two operational
// buildings are ruined and await a repair, leaving 4 people displaced each.
Casualties remove_casualties(Settlement& settlement, std::uint16_t casualties, std::uint32_t buildings_to_ruin,
                             const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

// n adults arrive, each in a new household, and pull the settlement's
// collectivism, tradition and openness toward their culture. n >= 1.
void settle_newcomers(Settlement& settlement, std::uint32_t n, const pellmark::Culture& arriving);

}  // namespace halvane
