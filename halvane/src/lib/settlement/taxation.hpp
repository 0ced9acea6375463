#pragma once
// Taxes every thirty days: the tax on the payers the tax base names,
// redistribution to the poorer half of the households, the labour levy
// and public works above the government's reserve.

#include <cstdint>

#include "halvane/src/lib/settlement/settlement.hpp"

namespace halvane {

inline constexpr std::int64_t kGovernmentReserve = 500;
inline constexpr std::int64_t kPublicWorksPerCitizen = 3;

// Redistribution pays out at most what the government holds, so it never
// creates money.
void collect_taxes(Settlement& settlement);

}  // namespace halvane
