#pragma once
// The records of diplomacy: pending actions, recent events, civilisation
// relations, settlement relations, treaties and proposals.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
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
    // The (actor, target) civilisations when the action is between those two
    // rather than between whoever holds the settlements when it is applied:
    // the war review's peace names the sides it weighed, and a side that
    // holds no settlement any more is named by the other side's settlement.
    std::optional<std::pair<CivilisationId, CivilisationId>> between{};
    friend bool operator==(const PendingAction&, const PendingAction&) = default;
};

enum class DiplomaticEventTag : std::uint8_t {
    Praised, Insulted, AidSent, AidRefused, TradeAccessGranted, TradeAccessRevoked, BordersOpened, BordersClosed,
    DefensivePactFormed, DefensivePactProposed, DefensivePactRejected, NonAggressionPactProposed,
    NonAggressionPactRejected, TradeAccessProposed, TradeAccessRejected, DefensivePactBroken, NonAggressionPactFormed,
    NonAggressionPactBroken, WarDeclared, PeaceMade, BattleResolved, TributeEstablished, TributePaid,
    GoodsTributePaid, SettlementAnnexed, CulturalAssimilationCompleted, SettlementLiberated, OccupationCostPaid,
    ExpeditionDispatched, ExpeditionLost, ColonyFounded, TerritorialEncroachment, ColonialLevyPaid,
    ColonialLevyRefused, MutualAidSent, IndependenceGranted, IndependenceDeclared, JoinedRebellion,
};

inline constexpr std::size_t kDiplomaticEventKindCount = 38;

enum class ColonyCharter : std::uint8_t { Crown, Province, Vassal, Company, Kin, Free };

// One event kind with its data. Only the fields that belong to `tag` are
// meaningful (see diplomatic_event_text); the others stay at their defaults
// so that equal kinds compare equal.
struct DiplomaticEventKind {
    DiplomaticEventTag tag = DiplomaticEventTag::Praised;
    float magnitude = 0.0f;      // AidSent
    bool attacker_won = false;   // BattleResolved
    std::uint16_t attackers_lost = 0;
    std::uint16_t defenders_lost = 0;
    std::uint64_t ruins = 0;
    std::int64_t amount = 0;     // TributeEstablished, TributePaid, OccupationCostPaid, ColonialLevyPaid
    float quantity = 0.0f;       // GoodsTributePaid, MutualAidSent
    bool cultural_replacement = false;  // SettlementAnnexed
    std::uint32_t settlers = 0;  // ExpeditionDispatched, ColonyFounded
    std::string_view motive = {};  // ExpeditionDispatched: a static text
    std::uint32_t survivors = 0; // ExpeditionLost
    ColonyCharter charter = ColonyCharter::Crown;  // ColonyFounded
    float goods = 0.0f;          // ColonialLevyPaid
    std::uint16_t arrears = 0;   // ColonialLevyRefused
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
    // Day of the latest peace of each pair of civilisations, by treaty key:
    // the event queue forgets a peace within months in a busy world.
    std::map<std::pair<CivilisationId, CivilisationId>, std::uint64_t> peace_made;
    friend bool operator==(const DiplomacyState&, const DiplomacyState&) = default;
};

}  // namespace halvane
