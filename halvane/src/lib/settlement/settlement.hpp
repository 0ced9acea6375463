#pragma once
// One settlement: identity and place, culture, people, economy, city plan,
// the institutions and colonisation habits derived from its culture, and the
// bookkeeping of its daily systems; and its construction.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/founding.hpp"
#include "halvane/src/lib/city_layout/ground_cache.hpp"
#include "halvane/src/lib/economy/institutions.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "halvane/src/lib/population/population.hpp"
#include "halvane/src/lib/systems/employment.hpp"
#include "halvane/src/lib/utils/cadence.hpp"
#include "halvane/src/lib/utils/id_map.hpp"
#include "halvane/src/lib/utils/ids.hpp"
#include "halvane/src/lib/utils/position.hpp"
#include "pellmark/src/civilisation_def.hpp"

namespace halvane {


// Age bands (rows) by condition columns: daily chance of death.
using DeathTable = std::array<std::array<double, 4>, 13>;

DeathTable build_death_table();

struct HouseholdCondition {
    std::int64_t balance = 0;
    float hunger = 0.0f;
    bool poor = false;
    bool housed = false;
    friend bool operator==(const HouseholdCondition&, const HouseholdCondition&) = default;
};

struct DemographyState {
    SystemCadence cadence;
    DeathTable daily_death_probability{};
    IdMap<HouseholdId, std::uint16_t> housing_capacity;
    std::vector<std::optional<HouseholdCondition>> household_conditions;
    std::optional<std::uint64_t> housing_capacity_revision;
    friend bool operator==(const DemographyState&, const DemographyState&) = default;
};

struct ConstructionPlan {
    SystemCadence cadence;
    std::vector<std::uint64_t> financing_order;  // business kind positions
    // By kind position: whether its output leads to food within a few
    // processing steps. Depends on the definitions alone.
    std::vector<std::uint8_t> leads_to_food;
    friend bool operator==(const ConstructionPlan&, const ConstructionPlan&) = default;
};

struct ColonisationPolicy {
    std::uint64_t venture_interval_days = 0;
    float colony_spacing_km = 0.0f;
    float colonizing_range_km = 0.0f;
    float claimed_ground_km = 0.0f;
    float governed_range_km = 0.0f;
    float party_share = 0.0f;
    friend bool operator==(const ColonisationPolicy&, const ColonisationPolicy&) = default;
};

struct FoundingParameters {
    std::int64_t household_money = 0;
    std::int64_t government_money = 0;
    std::uint64_t founding_day = 0;
    pellmark::Culture culture;
    // The world's width in cells: the founding road stops at the world's
    // edge. 0 (unknown) leaves it its full length.
    std::uint32_t world_width_cells = 0;
};

// Business kind position -> candidate world cells, in the survey's order.
// Ordered so that the state has one order wherever it is visited; kept in
// one vector since financing walks every town's survey every day.
using NaturalSiteSurvey = IdMap<std::uint64_t, std::vector<std::pair<std::int32_t, std::int32_t>>>;

// How far the survey of one kind has got.
struct SurveyProgress {
    std::uint64_t rings_done = 0;
    bool complete = false;
    friend bool operator==(const SurveyProgress&, const SurveyProgress&) = default;
};

struct Settlement {
    SettlementId id;
    CivilisationId civilisation = 0;
    ChunkCoord chunk;
    pellmark::Culture culture;
    Population population;
    DemographyState demography;
    EmploymentState employment;
    SettlementEconomy economy;
    ConstructionPlan construction;
    SystemCadence production_cadence;
    SystemCadence consumption_cadence;
    SystemCadence layout_cadence;
    SystemCadence taxation_cadence{30};
    SystemCadence bank_cadence;
    SystemCadence market_cadence;
    city_layout::CityLayout layout;
    city_layout::FoundingRoadRequest founding_road_request;
    NaturalSiteSurvey natural_sites;
    std::map<std::uint64_t, SurveyProgress> survey_progress;  // by business kind position
    std::uint64_t next_survey_day = 0;
    ColonisationPolicy colonisation;
    std::uint16_t food_reserve_days = 180;
    bool food_reserve_started = false;
    Institutions institutions;
    std::uint32_t displaced = 0;
    bool starting_stock_applied = false;
    city_layout::GroundCache ground;  // a cache of world verdicts, not state
};
// The settlement list grows as colonies are founded: it must move its towns, not copy them.
static_assert(std::is_nothrow_move_constructible_v<Settlement>);

// A new settlement around the centre tile of its chunk, with its founding
// road, starting money, death table and policies. Stops on a chunk size of 0
// ("settlement chunk size must be non-zero") or above 2^31 - 1 ("chunk size
// exceeds i32").
Settlement settlement_new(SettlementId id, CivilisationId civilisation, std::int32_t chunk_x, std::int32_t chunk_y,
                          std::uint32_t chunk_size, Population population, const FoundingParameters& founding);

// The founding road for a chunk and style: centre tile, length, width. With
// the world's width in cells (not 0) its ends stop at the world's edge.
city_layout::FoundingRoadRequest founding_road_request(std::int32_t chunk_x, std::int32_t chunk_y,
                                                       std::uint32_t chunk_size, const city_layout::CityStyle& style,
                                                       std::uint64_t founding_day, std::uint32_t world_width_cells = 0);

// (x1 - x2)^2 + (y1 - y2)^2 of the two chunks, in 64-bit integers.
std::int64_t squared_chunk_distance(const Settlement& a, const Settlement& b);
// Its square root, taken in 32-bit floats.
float chunk_distance(const Settlement& a, const Settlement& b);

// The position of the settlement with the id. Ids are list positions (a new
// settlement takes the list's length), so that one is looked at first, and
// the first with the id is found by a scan only in a list built otherwise.
std::optional<std::size_t> settlement_position(const std::vector<Settlement>& settlements, SettlementId id);

// The colonisation habits a culture gives a settlement.
ColonisationPolicy colonisation_policy(const pellmark::Culture& culture);

// Recomputes `institutions` and `colonisation` from the settlement's culture.
void derive_settlement_policies(Settlement& settlement);

}  // namespace halvane
