#pragma once
// Settlements with a working economy for tests and benchmarks, and the money
// audit: the change of a settlement's money over a day must equal the money
// its steps say they created minus what they destroyed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"

namespace halvane::testing {

// Adds a finished business of the kind, owned by `owner`, with land for its
// whole crew and no site queue entry. The kind must be in the set.
BusinessId add_operating_business(Settlement& settlement, const BusinessKindSet& kinds, std::string_view kind_id,
                                  const Owner& owner);

// A settlement of `citizens` people (rounded up to whole households of two
// adults and two children, ids in order) with starting money and a mix of
// the shipped kinds that scales with its size: farms, mills, bakeries, a
// lumber camp, workshops and a funded bank. Culture as given; founded on
// the chunk given, the world's first by default.
Settlement economy_settlement(std::size_t citizens, const BusinessKindSet& kinds, SettlementId id,
                              const pellmark::Culture& culture, std::int32_t chunk_x = 0, std::int32_t chunk_y = 0);

// The sum of every balance of the settlement's ledger.
std::int64_t money_in(const Settlement& settlement);

// Empty when the settlement's money went from `before` to its present sum by
// exactly the day's created minus destroyed money; else what differs.
std::string audit_money(const Settlement& settlement, std::int64_t before, std::uint64_t day);

}  // namespace halvane::testing
