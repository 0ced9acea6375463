/*
 * Military figures are computed from a settlement's businesses, adults, stocks and culture values,
 * then weighed into one defence number. The order matters inside the measurement: equipment is
 * relative to the reserve, and strength scales the guards after they are capped.
 */
#include "halvane/src/lib/settlement/military_strength.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

// An undefined good and a good without stock both count as 0.
float stock_named(const Settlement& s, const pellmark::DefinitionSet<pellmark::GoodDef>& goods, std::string_view id) {
    const auto g = goods.position(id);
    if (!g) return 0.0f;
    const auto it = s.economy.stocks.find(*g);
    return it == s.economy.stocks.end() ? 0.0f : it->second;
}

}  // namespace

MilitaryStrength military_strength(const Settlement& settlement, const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                                   const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    const auto& v = settlement.culture.values;
    const auto adults = static_cast<float>(count_adults(settlement.population));
    MilitaryStrength m;
    std::uint64_t guards = 0;
    for (const auto& [id, business] : settlement.economy.businesses) {
        // Checked before the operating test, so a bad kind stops the program even on an idle
        // business.
        if (business.kind >= kinds.size()) platform::fatal("business kind position outside the business kinds");
        if (!is_operating(business)) continue;
        const auto& output = kinds[business.kind].output_good;
        if (output && *output == "security") guards += business.workers.size();
    }
    // A wrapped sum would turn a huge guard into none at all.
    m.guards = static_cast<std::uint16_t>(std::min<std::uint64_t>(guards, 0xFFFF));
    m.reserve = platform::saturating_cast<std::uint16_t>(std::floor((0.2f * v.militarism + 0.05f) * adults));
    const float arms = stock_named(settlement, goods, "weapons") + stock_named(settlement, goods, "armor");
    // Half a unit of arms per reservist equips fully: 7 units for 15 give 7 / 7.5, about 0.93. The
    // floor of 1 avoids dividing by zero.
    m.equipment = clamp_min_max(arms / (static_cast<float>(std::max<std::uint16_t>(m.reserve, 1)) * 0.5f), 0.0f, 1.0f);
    m.strength = (0.5f * v.monumentalism + 0.5f) * static_cast<float>(m.guards);
    return m;
}

// For equipment 0.5, reserve 8, guards 4 and strength 3 this is 6 + 6 + 3 = 15.
float defence_value(const MilitaryStrength& m) {
    return (0.5f * m.equipment + 0.5f) * static_cast<float>(m.reserve) + 1.5f * static_cast<float>(m.guards) + m.strength;
}

}  // namespace halvane
