/*
 * Turns single engine values and records into the short texts shown by the viewer. The longer
 * forms are built from the shorter ones: goods_list_text starts with freight_text, and action_text
 * prints its number through shortest_float_text. No function keeps state, so a text depends only
 * on the arguments and the fixed name tables.
 */
#include "halvane/src/bin/snapshot/formatters.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "halvane/src/lib/colonization/colonisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/utils/float_text.hpp"

namespace halvane::viewer {
namespace {

// Indexed by the numeric value of DiplomaticActionTag, so the order must match the enum. A tag
// inserted in the middle of the enum alone would shift every later name.
constexpr std::array<std::string_view, 24> kActionNames{
    "Praise", "Insult", "SendAid", "RefuseAid", "GrantTradeAccess", "RevokeTradeAccess", "OpenBorders",
    "CloseBorders", "FormDefensivePact", "ProposeDefensivePact", "AcceptDefensivePact", "RejectDefensivePact",
    "ProposeNonAggressionPact", "AcceptNonAggressionPact", "RejectNonAggressionPact", "ProposeTradeAccess",
    "AcceptTradeAccess", "RejectTradeAccess", "BreakDefensivePact", "FormNonAggressionPact",
    "BreakNonAggressionPact", "Encroach", "DeclareWar", "MakePeace",
};


std::string_view yes_no(std::uint8_t flag) { return flag != 0 ? "yes" : "no"; }

// A tag past the end of the table gives its number, such as "Unknown(24)" for 24 names, instead of
// reading outside the array.
template <class Names, class Tag>
std::string variant_name(const Names& names, Tag tag) {
    const auto i = static_cast<std::size_t>(tag);
    return i < names.size() ? std::string(names[i]) : fmt::format("Unknown({})", i);
}

}  // namespace

std::string household_number_text(HouseholdId id) {
    std::string digits;
    for (char c : to_string(id)) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    return digits;
}

std::string freight_text(const pellmark::DefinitionSet<pellmark::GoodDef>& goods, const Freight& freight) {
    std::string text;
    for (const auto& [good, quantity] : freight) {
        // The separator goes before each item but the first, so nothing trails and empty freight
        // gives an empty string.
        if (!text.empty()) text += ", ";
        text += fmt::format("{:.1f} {}", quantity, goods.items.at(good).name);
    }
    return text;
}

// With empty freight the line starts directly with " · ", since the separator belongs to the fixed
// pattern.
std::string goods_list_text(const pellmark::DefinitionSet<pellmark::GoodDef>& goods, const TradeRecord& entry) {
    return fmt::format("{} · {:.1f} food · {} travel cost", freight_text(goods, entry.freight), entry.provisions,
                       entry.transport_cost);
}

std::string treaty_text(const TreatyFlags& flags) {
    return fmt::format("{} · trade {} · borders {} · defense pact {} · NAP {}", flags.at_war != 0 ? "War" : "Peace",
                       yes_no(flags.trade_access), yes_no(flags.open_borders), yes_no(flags.defensive_pact),
                       yes_no(flags.non_aggression_pact));
}

std::string shortest_float_text(float value) { return float_debug_text(value); }

std::string action_text(const DiplomaticAction& action) {
    std::string name = variant_name(kActionNames, action.tag);
    // The magnitude is printed for this tag alone and ignored for the others. Doubled braces in
    // the pattern print as single ones.
    if (action.tag == DiplomaticActionTag::SendAid) {
        return fmt::format("{} {{ magnitude: {} }}", name, shortest_float_text(action.magnitude));
    }
    return name;
}

std::string event_text(const DiplomaticEventKind& kind) { return diplomatic_event_text(kind); }

std::string charter_text(ColonyCharter charter) { return std::string(charter_traits(charter).text); }

std::string fixed_text(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

// Negative zero compares equal to 0.0, so the comparison catches both zeros and passes on the
// positive one.
std::string signed_fixed_text(double value, int decimals) {
    // Zero reads "+0.00", also when it arrived as -0.
    return fmt::format("{:+.{}f}", value == 0.0 ? 0.0 : value, decimals);
}

}  // namespace halvane::viewer
