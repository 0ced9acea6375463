/*
 * Builds goods, building kinds and a ready graph state in memory, so that tests need no data
 * folder. The chain is put together from the two small builders, and its links exist only as
 * matching id strings.
 */
#pragma once
// Small in-memory definition lists for the graph's tests.

#include <optional>
#include <string>
#include <vector>

#include "halvane/src/bin/graph/industry_graph_state.hpp"

namespace halvane::viewer::testing {

// The name is the id with 32 taken from its first byte, so "grain" becomes "Grain" ('g' 103 to 'G'
// 71). The id must not be empty, and it is copied to the name before being moved.
inline pellmark::GoodDef good(std::string id, pellmark::GoodCategory c = pellmark::GoodCategory::Raw) {
    pellmark::GoodDef g;
    g.name = id;
    g.name[0] = static_cast<char>(g.name[0] - 32);
    g.id = std::move(id);
    g.category = c;
    return g;
}

inline pellmark::BusinessKindDef kind(std::string id, std::vector<std::string> inputs,
                                      std::optional<std::string> output) {
    pellmark::BusinessKindDef k;
    k.name = id;
    k.name[0] = static_cast<char>(k.name[0] - 32);
    k.id = std::move(id);
    for (auto& i : inputs) k.inputs.emplace_back(std::move(i), 1.0f);
    k.output_good = std::move(output);
    k.max_workers = 4;
    return k;
}

// grain -> mill -> flour -> bakery -> bread; wood -> sawmill -> timber;
// salt, used by nobody; bank makes nothing.
inline IndustryGraphState bread_chain() {
    IndustryGraphState s;
    s.goods = {good("grain"), good("flour", pellmark::GoodCategory::Intermediate),
               good("bread", pellmark::GoodCategory::Final), good("wood"),
               good("timber", pellmark::GoodCategory::Intermediate), good("salt")};
    // No good is called "salt_missing", so the bakery covers an input that resolves to nothing,
    // while the bank has no links at all.
    s.business_kinds = {kind("farm", {}, "grain"),      kind("mill", {"grain"}, "flour"),
                        kind("bakery", {"flour", "salt_missing"}, "bread"),
                        kind("sawmill", {"wood"}, "timber"), kind("bank", {}, std::nullopt)};
    return s;
}

}  // namespace halvane::viewer::testing
