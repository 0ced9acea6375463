#pragma once
// A hand-made theatre of war for warfare's tests and benchmarks: settlements
// of adults at chosen chunks, civilisations with chosen cultures, the goods
// food, weapons, armor and security, and a guardhouse kind whose workers are guards.

#include <cstdint>
#include <memory>
#include <vector>

#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/warfare/warfare_state.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane::testing {

// Good positions in `war_goods()`; business kind positions in `war_kinds()`.
inline constexpr std::size_t kFood = 0;
inline constexpr std::size_t kWeapons = 1;
inline constexpr std::size_t kArmor = 2;
inline constexpr std::size_t kSecurity = 3;
inline constexpr std::uint64_t kGuardhouse = 0;
inline constexpr std::uint64_t kWorkshop = 1;

const pellmark::DefinitionSet<pellmark::GoodDef>& war_goods();
const pellmark::DefinitionSet<pellmark::BusinessKindDef>& war_kinds();

struct Theatre {
    std::vector<Settlement> settlements;
    std::vector<Civilisation> civilisations;
    DiplomacyState diplomacy;
    WarfareState warfare;

    // A civilisation with the next id; returns that id.
    CivilisationId add_civilisation(const pellmark::CulturalValues& values, float centralization = 0.0f);
    // A settlement with the next id, `adults` citizens of 9000 days in
    // households of two and the civilisation's culture; returns its position.
    std::size_t add_settlement(CivilisationId civilisation, std::int32_t x, std::int32_t y, std::uint32_t adults);
    // `count` guards in a new operational guardhouse of the settlement.
    void add_guards(std::size_t settlement, std::uint16_t count);
    // `count` operational workshops with no workers (buildings to ruin).
    void add_workshops(std::size_t settlement, std::uint16_t count);
    void set_war(CivilisationId a, CivilisationId b, bool war = true);
    void set_defensive_pact(CivilisationId a, CivilisationId b);
    // One warfare pass for the day.
    void run(std::uint64_t day);
};

}  // namespace halvane::testing
