#pragma once
// Trade between settlements: trading halls built with public money, one
// route per pair of settlements, caravans that carry the most profitable
// surplus toward a settlement short of it, the latest deliveries and each
// route's decaying tallies.

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/utils/id_map.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

inline constexpr std::size_t kDeliveryHistory = 256;
inline constexpr std::size_t kTradingHallMinCitizens = 30;

// (good position, quantity)
using Freight = std::vector<std::pair<std::uint64_t, float>>;

struct TradeRoute {
    std::uint64_t travel_days = 1;
    std::int64_t value = 0;
    std::uint32_t key = 0;
    SettlementId from;
    SettlementId to;
    float distance = 0.0f;
    float volume = 0.0f;
    bool open = false;
    friend bool operator==(const TradeRoute&, const TradeRoute&) = default;
};

struct Shipment {
    Freight freight;
    std::uint64_t id = 0;
    std::uint64_t dispatched_day = 0;
    std::uint64_t arrival_day = 0;
    std::int64_t price = 0;
    std::int64_t transport_cost = 0;
    std::uint32_t route = 0;
    float provisions = 0.0f;
    SettlementId seller;
    SettlementId buyer;
    friend bool operator==(const Shipment&, const Shipment&) = default;
};

struct TradeRecord {
    Freight freight;
    std::uint64_t delivered_day = 0;
    std::int64_t price = 0;
    std::int64_t transport_cost = 0;
    float provisions = 0.0f;
    SettlementId seller;
    SettlementId buyer;
    friend bool operator==(const TradeRecord&, const TradeRecord&) = default;
};

struct TradeState {
    std::deque<TradeRecord> deliveries;  // oldest first
    // One entry per pair of settlements, walked in key order several times a
    // day: kept in one sorted vector rather than as scattered tree nodes.
    IdMap<std::uint32_t, TradeRoute> routes;
    IdMap<std::uint64_t, Shipment> shipments;  // by id, which only grows
    std::uint64_t next_shipment_id = 0;
    friend bool operator==(const TradeState&, const TradeState&) = default;
};

// The key of the route between list positions i < j.
inline std::uint32_t route_key(std::size_t i, std::size_t j) {
    return (static_cast<std::uint32_t>(i) << 16) | static_cast<std::uint32_t>(j);
}

// max(1, ceil(distance / 687.5)), saturating.
std::uint64_t route_travel_days(float distance);

// A town's trading halls, whatever their state, with the count of its
// businesses and its next business id when they were listed. Businesses
// are only ever added, each moving the next id on, and never change kind,
// so while both figures hold the list is still whole.
struct TownHalls {
    SettlementId settlement;
    std::size_t businesses = 0;
    std::uint16_t next_business_id = 0;
    std::vector<BusinessId> halls;  // by id
};

TownHalls town_halls(const Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

// Whether `known` still lists every trading hall of the settlement.
bool halls_still_whole(const TownHalls& known, const Settlement& settlement);

// Workers of the settlement's operational trading halls (a 16-bit count that
// wraps). With a list that is still whole, only its halls are read.
std::uint16_t trading_hall_workforce(const Settlement& settlement,
                                     const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds,
                                     const TownHalls* known = nullptr);

// The daily pass: trading halls, routes, deliveries, departures, decay.
// `halls`, by list position, may list the towns' halls as their own days
// left them (read where those days ran); a list no longer whole, or none,
// is worked out again. The result is the same either way.
void run_trade(std::vector<Settlement>& settlements, const DiplomacyState& diplomacy,
               const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
               const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds, TradeState& trade, std::uint64_t today,
               std::span<const TownHalls> halls = {});

}  // namespace halvane
