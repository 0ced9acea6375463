#pragma once
// Colonisation: settler parties sent from crowded or ambitious settlements,
// their road, the colonies they found under a charter, the levies and food
// aid that bind a colony to its metropole, and the break-away of colonies
// as new civilisations. One daily pass, `run_colonization`.

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/emigration.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

inline constexpr const char* kColonisationTarget = "halvane::lib::colonization";
inline constexpr float kChunksPerKm = 31.25f;

enum class ExpeditionMotive : std::uint8_t { Overcrowding, Resources, Claim, Mission, Dissent, Ambition };

struct MotiveTraits {
    std::string_view text;
    float founding_loyalty_factor;
    bool prefers_young;  // the emigration preference
};

struct CharterTraits {
    std::string_view text;  // logged and shown; events print the variant name
    float levy_rate;
    float founding_loyalty_bonus;
    float loyalty_gain;  // every 30 days
    bool goods_levy;
};

const MotiveTraits& motive_traits(ExpeditionMotive motive);
const CharterTraits& charter_traits(ColonyCharter charter);

// A settler household: `adults` and `dependants` (the children).
using SettlerHousehold = EmigrantHousehold;

struct Expedition {
    std::vector<SettlerHousehold> households;
    pellmark::Culture culture;
    std::int64_t funds = 0;
    std::uint64_t id = 0;
    std::int32_t target_chunk_x = 0;
    std::int32_t target_chunk_y = 0;
    std::int64_t treasury = 0;
    std::uint64_t departure_day = 0;
    std::uint64_t arrival_day = 0;
    float provisions = 0.0f;
    float morale = 1.0f;
    SettlementId origin;
    CivilisationId civilisation = 0;
    ExpeditionMotive motive = ExpeditionMotive::Overcrowding;
    ColonyCharter charter = ColonyCharter::Crown;
    friend bool operator==(const Expedition&, const Expedition&) = default;
};

// Adults plus children over every household.
std::uint32_t settler_count(const Expedition& expedition);

struct ColonyLink {
    std::uint64_t founded_day = 0;
    std::uint64_t levies_sent_home = 0;
    std::uint64_t next_levy_day = 0;
    float loyalty = 0.0f;
    float unrest = 0.0f;
    SettlementId colony;
    SettlementId metropole;
    CivilisationId civilisation = 0;
    std::uint16_t missed_levies = 0;
    ColonyCharter charter = ColonyCharter::Crown;
    ExpeditionMotive motive = ExpeditionMotive::Overcrowding;
    friend bool operator==(const ColonyLink&, const ColonyLink&) = default;
};

struct IndependenceRecord {
    std::uint64_t day = 0;
    SettlementId settlement;
    CivilisationId civilisation = 0;
    friend bool operator==(const IndependenceRecord&, const IndependenceRecord&) = default;
};

struct ColonisationState {
    std::vector<Expedition> expeditions;       // in dispatch order
    std::vector<ColonyLink> colonies;          // in founding order
    std::vector<IndependenceRecord> independences;
    std::map<SettlementId, std::uint64_t> last_dispatch_day;
    std::uint64_t next_expedition_id = 0;
    friend bool operator==(const ColonisationState&, const ColonisationState&) = default;
};

// Advances everything colonial by one day. `day` is the day just begun.
void run_colonization(ColonisationState& colonisation, std::uint64_t day, std::vector<Settlement>& settlements,
                      std::vector<Civilisation>& civilisations, DiplomacyState& diplomacy,
                      const corvale::GeneratedWorld& world, const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                      const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds, std::uint64_t seed);

}  // namespace halvane
