/*
 * Collects the buildings and goods linked to the selected node by two depth-first walks over
 * goods, first upstream, then downstream. Each walk keeps a stack of goods still to expand, and
 * both add to the same pair of sets.
 */
#include "halvane/src/bin/graph/supply_chain.hpp"

#include <vector>

#include "halvane/src/bin/graph/industry_graph_layout.hpp"

namespace halvane::viewer {

SupplyChainHighlight supply_chain_highlight(const IndustryGraphState& state) {
    SupplyChainHighlight h;
    if (!state.selection) return h;
    const auto& goods = state.goods;
    const auto& kinds = state.business_kinds;
    const std::vector<BuildingLinks> links = building_links(goods, kinds);

    std::vector<std::size_t> upstream;
    std::vector<std::size_t> downstream;
    if (state.selection->is_building()) {
        // Used unchecked as an index, so the selection must fit the current business_kinds.
        const std::size_t k = state.selection->index;
        h.highlighted_buildings.insert(k);
        upstream = links[k].inputs;
        if (links[k].output) downstream.push_back(*links[k].output);
    } else {
        upstream.push_back(state.selection->index);
        downstream.push_back(state.selection->index);
    }

    // Upstream: producers of each good, then their inputs.
    std::vector<bool> visited(goods.size(), false);
    while (!upstream.empty()) {
        const std::size_t g = upstream.back();
        upstream.pop_back();
        if (visited[g]) continue;
        visited[g] = true;
        h.highlighted_goods.insert(g);
        for (std::size_t j = 0; j < kinds.size(); ++j) {
            if (!kinds[j].output_good || *kinds[j].output_good != goods[g].id) continue;
            // A building's inputs are queued on its first insertion only, which ends cycles; the
            // selected building is already in, so its inputs are not queued twice.
            if (!h.highlighted_buildings.insert(j).second) continue;
            upstream.insert(upstream.end(), links[j].inputs.begin(), links[j].inputs.end());
        }
    }

    // Downstream: consumers of each good, then their outputs.
    visited.assign(goods.size(), false);
    while (!downstream.empty()) {
        const std::size_t g = downstream.back();
        downstream.pop_back();
        if (visited[g]) continue;
        visited[g] = true;
        h.highlighted_goods.insert(g);
        for (std::size_t j = 0; j < kinds.size(); ++j) {
            bool consumes = false;
            for (const auto& input : kinds[j].inputs) consumes = consumes || input.first == goods[g].id;
            if (!consumes) continue;
            // The set still holds what the upstream walk found, and those buildings are not
            // followed again: with the smith of an ore, iron, tools loop selected, tools leads to
            // the miner, already in, and the walk stops.
            if (!h.highlighted_buildings.insert(j).second) continue;
            if (links[j].output) downstream.push_back(*links[j].output);
        }
    }
    return h;
}

}  // namespace halvane::viewer
