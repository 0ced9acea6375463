#pragma once
// One building of a settlement with its economic state. The daily economy
// creates, staffs, builds and places businesses; removal bookkeeping and the
// housing rebalance rewrite `owner` and `resident_household`.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/utils/id_map.hpp"
#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

struct ConstructionState {
    std::vector<std::pair<std::uint64_t, float>> materials_due;  // (good index, quantity)
    float labor_done = 0.0f;
    float labor_required = 0.0f;
    friend bool operator==(const ConstructionState&, const ConstructionState&) = default;
};

struct Business {
    BusinessId id;
    std::uint64_t kind = 0;  // position in the business kinds set
    Owner owner;
    std::vector<CitizenId> workers;  // in hiring order
    std::optional<ConstructionState> construction;
    // Good index -> quantity; ordered so that every visit has one order.
    IdMap<std::uint64_t, float> stock;
    std::optional<std::uint32_t> parcel;  // the layout's ParcelId
    std::optional<std::pair<std::int32_t, std::int32_t>> natural_site;
    std::optional<HouseholdId> resident_household;
    float land = 0.0f;
    bool ruined = false;
    friend bool operator==(const Business&, const Business&) = default;
};

// Not ruined and not under construction.
inline bool is_operating(const Business& business) { return !business.ruined && !business.construction; }

}  // namespace halvane
