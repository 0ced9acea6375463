#pragma once
// The supply chain of the selected node: everything upstream (producers of
// its inputs and theirs) and downstream (consumers of its output and theirs).

#include <cstddef>
#include <set>

#include "halvane/src/bin/graph/industry_graph_state.hpp"

namespace halvane::viewer {

struct SupplyChainHighlight {
    std::set<std::size_t> highlighted_buildings;
    std::set<std::size_t> highlighted_goods;
    friend bool operator==(const SupplyChainHighlight&, const SupplyChainHighlight&) = default;
};

SupplyChainHighlight supply_chain_highlight(const IndustryGraphState& state);

}  // namespace halvane::viewer
