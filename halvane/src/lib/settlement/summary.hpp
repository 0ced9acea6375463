#pragma once
// One settlement condensed for the report panel and for colonisation's
// choice of expedition sources. Owns its lists and maps; changes nothing.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

struct SettlementSummary {
    SettlementId settlement;
    std::uint64_t day = 0;
    pellmark::Culture culture;
    Institutions institutions;
    ColonisationPolicy colonisation;
    std::uint64_t population = 0;
    std::uint64_t adults = 0;
    std::uint64_t children = 0;
    std::uint64_t households = 0;
    std::uint64_t employed = 0;
    std::uint64_t operational_businesses = 0;
    std::uint64_t businesses_in_construction = 0;
    std::uint64_t damaged_businesses = 0;
    std::map<std::string, std::uint64_t> businesses_by_kind;        // by kind id
    std::map<std::string, std::uint64_t> businesses_by_owner_kind;  // "household", "business", "government"
    std::uint64_t housed_households = 0;
    std::uint64_t short_housed_households = 0;
    std::uint64_t people_housed = 0;
    std::uint64_t people_unhoused = 0;
    std::vector<std::int64_t> household_balances;  // ascending
    std::int64_t household_debt = 0;
    std::uint64_t indebted_households = 0;
    std::uint64_t poor_households = 0;
    std::uint64_t short_of_food_households = 0;
    float food_deficit = 0.0f;
    std::uint64_t hungry_households = 0;
    float worst_hunger = 0.0f;
    std::int64_t treasury = 0;
    std::int64_t public_spending = 0;
    std::uint64_t active_loans = 0;
    std::int64_t loan_principal = 0;
    double developed_land = 0.0;
    std::int64_t land_sales = 0;
    std::uint64_t cleared_ground = 0;
    std::map<std::string, float> stock_by_good;  // by good name
    std::map<std::string, float> price_by_good;
    float equipment = 0.0f;
    float strength = 0.0f;
    std::uint16_t army_reserve = 0;
    std::uint16_t trained_force = 0;
    std::uint32_t displaced = 0;
    friend bool operator==(const SettlementSummary&, const SettlementSummary&) = default;
};

// What the summary counts of a town's households, which a settler turn also
// reads: members with and without room in their homes, the balances (0
// without an account) in household order, and households poor (no account,
// or under 3) and hungry (a hunger of 7 or more).
struct HouseholdTallies {
    std::uint64_t housed_households = 0;
    std::uint64_t short_housed_households = 0;
    std::uint64_t people_housed = 0;
    std::uint64_t people_unhoused = 0;
    std::vector<std::int64_t> balances;
    std::uint64_t poor_households = 0;
    std::uint64_t hungry_households = 0;
};
HouseholdTallies household_tallies(const Settlement& settlement,
                                   const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

// `kinds` must be the list the settlement's businesses refer to; a kind
// position outside it stops the program.
SettlementSummary summarize_settlement(const Settlement& settlement, std::uint64_t day,
                                       const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                                       const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

}  // namespace halvane
