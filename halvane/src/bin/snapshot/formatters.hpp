#pragma once
// The small texts inside the snapshot's prepared lines: household numbers,
// goods lists, treaty summaries, charter and motive names, and the printed
// forms of diplomatic actions and event kinds.

#include <string>

#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/trade/trade.hpp"
#include "halvane/src/lib/utils/ids.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane::viewer {

// The digits of the id's text form: household 7 gives "7".
std::string household_number_text(HouseholdId id);

// "{:.1} {}" per item joined by ", ", then " · {:.1} food · {} travel cost".
std::string goods_list_text(const pellmark::DefinitionSet<pellmark::GoodDef>& goods, const TradeRecord& entry);
// The same for goods alone: "{:.1} {}" joined by ", ".
std::string freight_text(const pellmark::DefinitionSet<pellmark::GoodDef>& goods, const Freight& freight);

// "{} · trade {} · borders {} · defense pact {} · NAP {}".
std::string treaty_text(const TreatyFlags& flags);

// The shortest decimal that reads back to the same float, with ".0" added
// to whole values: 1 -> "1.0", 0.25 -> "0.25".
std::string shortest_float_text(float value);

// Variant name, and for variants with data " { name: value, ... }".
std::string action_text(const DiplomaticAction& action);
std::string event_text(const DiplomaticEventKind& kind);

// The names shown outside events ("crown colony", "overcrowding").
std::string charter_text(ColonyCharter charter);

// Fixed decimals, and "+" before zero and positive values for the signed form.
std::string fixed_text(double value, int decimals);
std::string signed_fixed_text(double value, int decimals);

}  // namespace halvane::viewer
