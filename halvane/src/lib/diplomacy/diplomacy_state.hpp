#pragma once
// The records of diplomacy: pending actions, recent events, civilisation
// relations, settlement relations, treaties and proposals.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

enum class DiplomaticActionTag : std::uint32_t {
    Praise, Insult, SendAid, RefuseAid, GrantTradeAccess, RevokeTradeAccess, OpenBorders, CloseBorders,
    FormDefensivePact, ProposeDefensivePact, AcceptDefensivePact, RejectDefensivePact, ProposeNonAggressionPact,
    AcceptNonAggressionPact, RejectNonAggressionPact, ProposeTradeAccess, AcceptTradeAccess, RejectTradeAccess,
    BreakDefensivePact, FormNonAggressionPact, BreakNonAggressionPact, Encroach, DeclareWar, MakePeace,
};

// Only SendAid carries data (`magnitude`).
struct DiplomaticAction {
    DiplomaticActionTag tag = DiplomaticActionTag::Praise;
    float magnitude = 0.0f;
    friend bool operator==(const DiplomaticAction&, const DiplomaticAction&) = default;
};

struct PendingAction {
    DiplomaticAction action;
    SettlementId actor;
    SettlementId target;
    friend bool operator==(const PendingAction&, const PendingAction&) = default;
};

// The event kind's tag; its data fields belong to the diplomacy pass.
struct DiplomaticEventKind {
    std::uint8_t tag = 0;
    friend bool operator==(const DiplomaticEventKind&, const DiplomaticEventKind&) = default;
};

struct DiplomaticEvent {
    DiplomaticEventKind kind;
    std::uint64_t day = 0;
    SettlementId actor_settlement;
    SettlementId target_settlement;
    CivilisationId actor_civilisation = 0;
    CivilisationId target_civilisation = 0;
    friend bool operator==(const DiplomaticEvent&, const DiplomaticEvent&) = default;
};

struct CivRelation {
    float natural = 0.0f;
    float historical = 0.0f;
    float strategic = 0.0f;
    friend bool operator==(const CivRelation&, const CivRelation&) = default;
};

struct SettlementRelation {
    std::optional<std::uint64_t> last_contact;
    float regard = 0.0f;
    float proximity = 0.0f;
    float cooperation = 0.0f;
    float threat = 0.0f;
    float grievance = 0.0f;
    float obligation = 0.0f;
    friend bool operator==(const SettlementRelation&, const SettlementRelation&) = default;
};

struct TreatyFlags {
    std::uint8_t at_war = 0;
    std::uint8_t trade_access = 1;
    std::uint8_t open_borders = 1;
    std::uint8_t defensive_pact = 0;
    std::uint8_t non_aggression_pact = 0;
    friend bool operator==(const TreatyFlags&, const TreatyFlags&) = default;
};

struct DiplomacyState {
    std::vector<PendingAction> pending_actions;
    std::deque<DiplomaticEvent> recent_events;  // oldest first
    std::map<std::pair<CivilisationId, CivilisationId>, CivRelation> relations;
    std::map<std::pair<SettlementId, SettlementId>, SettlementRelation> settlement_relations;
    std::map<std::pair<CivilisationId, CivilisationId>, TreatyFlags> treaties;
    std::map<std::pair<SettlementId, SettlementId>, DiplomaticAction> proposals;
    friend bool operator==(const DiplomacyState&, const DiplomacyState&) = default;
};

}  // namespace halvane
