#pragma once
// The records of warfare that outlive a day: armies on the march, standing
// tribute, occupied settlements and each civilisation's weariness of its wars.
// Wars themselves are treaty flags of diplomacy.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

// Planned today, consumed by today's muster.
struct AttackOrder {
    SettlementId origin;
    SettlementId target;
    std::uint16_t force = 0;
    friend bool operator==(const AttackOrder&, const AttackOrder&) = default;
};

struct AlliedContingent {
    SettlementId settlement;
    std::uint16_t troops = 0;  // at least 1
    friend bool operator==(const AlliedContingent&, const AlliedContingent&) = default;
};

struct Campaign {
    std::uint64_t id = 0;
    SettlementId origin;
    SettlementId target;
    std::uint16_t force = 0;  // at least 1
    std::uint64_t departure_day = 0;
    std::uint64_t arrival_day = 0;
    std::uint64_t last_supplied_day = 0;
    float supply = 0.0f;     // 0..1
    float equipment = 0.0f;  // 0..1
    std::vector<AlliedContingent> allies;  // in engine settlement order
    friend bool operator==(const Campaign&, const Campaign&) = default;
};

struct TributeAgreement {
    SettlementId payer;
    SettlementId receiver;
    std::int64_t amount = 0;
    std::optional<std::size_t> goods;  // good index paid in kind
    float goods_quantity = 0.0f;
    std::uint64_t next_due_day = 0;
    std::uint16_t missed = 0;  // consecutive payments with nothing paid
    friend bool operator==(const TributeAgreement&, const TributeAgreement&) = default;
};

struct Occupation {
    SettlementId settlement;
    CivilisationId occupier = 0;
    CivilisationId former_owner = 0;
    float assimilation = 0.0f;  // 0..1
    friend bool operator==(const Occupation&, const Occupation&) = default;
};

struct WarfareState {
    std::vector<AttackOrder> attack_orders;
    std::vector<Campaign> campaigns;  // in creation order
    std::vector<TributeAgreement> tributes;
    std::vector<Occupation> occupations;
    std::uint64_t next_campaign_id = 0;
    // (weary civilisation, the one it fights) -> exhaustion; never removed.
    std::map<std::pair<CivilisationId, CivilisationId>, float> war_exhaustion;
    friend bool operator==(const WarfareState&, const WarfareState&) = default;
};

}  // namespace halvane
