#pragma once
// The root of the simulation: the shared world and definitions, the
// civilisations, settlements and civilisation-level states, the world seed,
// the engine generator and the day counter; and the engine's construction.

#include <cstdint>
#include <memory>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/colonization/colonisation.hpp"
#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/trade/trade.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"
#include "halvane/src/lib/warfare/warfare.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace halvane {

struct HalvaneEngine {
    std::shared_ptr<const corvale::GeneratedWorld> world;
    std::shared_ptr<const GoodSet> goods;
    std::shared_ptr<const BusinessKindSet> business_kinds;
    std::vector<Civilisation> civilisations;
    std::vector<Settlement> settlements;
    DiplomacyState diplomacy;
    TradeState trade;
    WarfareState warfare;
    ColonisationState colonisation;
    std::uint64_t seed = 0;
    SimRng rng;  // drawn from only while the first settlements are founded
    std::uint64_t day = 0;
};

// Every resource and biome a business kind's environment names must be
// known to the world; the first miss is the error, with the kind's file.
platform::Status check_business_sites(const BusinessKindSet& kinds, const corvale::GeneratedWorld& world);
// The same against the settings a world is to be generated from, whose
// resources and biomes are the world's: the miss is found before the
// generation's seconds.
platform::Status check_business_sites(const BusinessKindSet& kinds, const corvale::WorldSettings& settings);

// Builds the engine: checks that every good a kind names is loaded, checks
// the business sites, refuses duplicate civilisation ids and worlds whose
// tiles do not fit in i32, then registers the civilisations in order.
platform::Result<HalvaneEngine> new_engine(std::shared_ptr<const corvale::GeneratedWorld> world,
                                           std::shared_ptr<const GoodSet> goods,
                                           std::shared_ptr<const BusinessKindSet> business_kinds,
                                           const std::vector<pellmark::CivilisationDef>& civilisations,
                                           std::uint64_t seed);

// Appends the civilisation with the next id and seeds its relations with
// every civilisation before it, both ways.
void register_civilisation(HalvaneEngine& engine, const pellmark::CivilisationDef& definition);

// Appends the civilisation with the next id, its relations not yet seeded;
// returns that id.
CivilisationId append_civilisation(HalvaneEngine& engine, const pellmark::CivilisationDef& definition);

}  // namespace halvane
