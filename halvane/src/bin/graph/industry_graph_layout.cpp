/*
 * Turns the two definition lists into box corners on a grid of columns and rows. Ids are first
 * resolved to indices, and the links then give each node a depth, which is its column. Within a
 * column, nodes start in id order and are reordered by the mean position of their neighbours
 * before coordinates are assigned. The steps must run in this order, since each reads the tables
 * filled by those before it. Nothing is kept between calls, and equal lists give equal drawings.
 */
#include "halvane/src/bin/graph/industry_graph_layout.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "halvane/src/bin/graph/industry_graph_state.hpp"

namespace halvane::viewer {

std::vector<BuildingLinks> building_links(const std::vector<pellmark::GoodDef>& goods,
                                          const std::vector<pellmark::BusinessKindDef>& kinds) {
    // The result runs parallel to the kinds, with an empty entry for a building that has no known
    // goods.
    std::vector<BuildingLinks> links(kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (const auto& [id, quantity] : kinds[k].inputs) {
            // An input id that matches no good is dropped, so it affects neither depth nor
            // ordering.
            if (auto g = find_good(goods, id)) links[k].inputs.push_back(*g);
        }
        if (kinds[k].output_good) links[k].output = find_good(goods, *kinds[k].output_good);
    }
    return links;
}

bool layer_node_order(const LayoutNodes& nodes, std::size_t a, std::size_t b) {
    const std::size_t k = nodes.kinds.size();
    const auto id_of = [&](std::size_t n) -> std::string_view {
        return n < k ? std::string_view(nodes.kinds[n].id) : std::string_view(nodes.goods[n - k].id);
    };
    // std::string_view compares through char_traits<char>, which orders
    // bytes as unsigned values.
    const int c = id_of(a).compare(id_of(b));
    if (c != 0) return c < 0;
    const bool a_good = a >= k;
    const bool b_good = b >= k;
    // Two nodes of the same kind with equal ids compare false both ways, as a strict ordering
    // requires, and the stable sort then leaves them in node order.
    return a_good && !b_good;
}

float barycenter_key(std::size_t node, std::uint32_t layer, const std::vector<std::vector<std::size_t>>& adjacency,
                     const std::vector<std::uint32_t>& depths, const std::vector<std::size_t>& positions) {
    float sum = -0.0f;
    std::size_t count = 0;
    // A good listed twice as an input appears twice here and pulls twice as hard: positions 3, 4
    // and 4 give 11 / 3.
    for (std::size_t u : adjacency[node]) {
        if (depths[u] == layer) continue;
        sum += static_cast<float>(positions[u]);
        ++count;
    }
    // Infinity sorts after every real mean, so nodes without outside neighbours go to the end of
    // their layer; it also avoids dividing by zero.
    if (count == 0) return std::numeric_limits<float>::infinity();
    return sum / static_cast<float>(count);
}

IndustryGraphLayout industry_graph_layout(const std::vector<pellmark::GoodDef>& goods,
                                          const std::vector<pellmark::BusinessKindDef>& kinds) {
    const std::size_t K = kinds.size();
    const std::size_t G = goods.size();
    const std::size_t N = K + G;
    const std::vector<BuildingLinks> links = building_links(goods, kinds);

    // 1. Depths by relaxation: buildings 1, goods 0.
    std::vector<std::uint32_t> depth(N, 0);
    for (std::size_t k = 0; k < K; ++k) depth[k] = 1;
    if (K > 0) {
        // Without a cycle, depths settle within this many sweeps. In a cycle they would keep
        // rising, so the bound guarantees an end.
        const std::size_t max_sweeps = G + K;
        for (std::size_t sweep = 1; sweep <= max_sweeps; ++sweep) {
            bool changed = false;
            for (std::size_t k = 0; k < K; ++k) {
                std::uint32_t d = 1;
                if (!links[k].inputs.empty()) {
                    std::uint32_t deepest = 0;
                    for (std::size_t g : links[k].inputs) deepest = std::max(deepest, depth[K + g]);
                    // A building sits one column right of its deepest input. In a chain, farm 1
                    // makes grain 2, mill 3 makes flour 4, and bakery 5 makes bread 6.
                    d = 1 + deepest;
                }
                d = std::min(d, kDepthCap);
                if (d > depth[k]) {
                    depth[k] = d;
                    changed = true;
                }
                if (links[k].output) {
                    const std::size_t o = K + *links[k].output;
                    const std::uint32_t c = depth[k] + 1;
                    // Depths only ever rise, so a good with several makers ends up right of the
                    // deepest: makers at 3 and 5 put it at 6.
                    if (c > depth[o]) {
                        depth[o] = std::min(c, kDepthCap);
                        changed = true;
                    }
                }
            }
            if (!changed) break;
        }
    }

    // 2. Layers.
    std::uint32_t deepest = 0;
    for (std::uint32_t d : depth) deepest = std::max(deepest, d);
    const std::size_t layer_count = N == 0 ? 2 : std::size_t{deepest} + 1;
    std::vector<std::vector<std::size_t>> layers(layer_count);
    for (std::size_t n = 0; n < N; ++n) layers[depth[n]].push_back(n);  // buildings come first in node order

    // 3. First ordering.
    const LayoutNodes nodes{goods, kinds};
    for (auto& layer : layers) {
        std::stable_sort(layer.begin(), layer.end(),
                         [&](std::size_t a, std::size_t b) { return layer_node_order(nodes, a, b); });
    }

    // 4. Adjacency.
    std::vector<std::vector<std::size_t>> adjacency(N);
    // Each link is stored at both ends, because a pass needs the neighbours on either side of a
    // layer.
    for (std::size_t k = 0; k < K; ++k) {
        for (std::size_t g : links[k].inputs) {
            adjacency[k].push_back(K + g);
            adjacency[K + g].push_back(k);
        }
        if (links[k].output) {
            adjacency[k].push_back(K + *links[k].output);
            adjacency[K + *links[k].output].push_back(k);
        }
    }

    // 5. Crossing reduction: ascending then descending passes.
    std::vector<std::size_t> position(N, 0);
    std::vector<std::pair<float, std::size_t>> keyed;
    const auto run_layer = [&](std::size_t L) {
        auto& layer = layers[L];
        // Layer 0 keeps its id order and anchors the others. A layer with one node has nothing to
        // reorder.
        if (L == 0 || layer.size() < 2) return;
        keyed.clear();
        for (std::size_t n : layer)
            keyed.emplace_back(barycenter_key(n, static_cast<std::uint32_t>(L), adjacency, depth, position), n);
        // Equal keys keep their current order, so the id order decides ties until a pass changes
        // it.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            layer[i] = keyed[i].second;
            // Positions are updated at once, so the next layer in the same pass already sees this
            // order.
            position[layer[i]] = i;
        }
    };
    const auto start_pass = [&] {
        for (const auto& layer : layers) {
            for (std::size_t i = 0; i < layer.size(); ++i) position[layer[i]] = i;
        }
    };
    for (int it = 0; it < kCrossingIterations; ++it) {
        start_pass();
        for (std::size_t L = 0; L < layer_count; ++L) run_layer(L);
        start_pass();
        // The index is tested before it is decremented, so the unsigned counter visits layer 0 and
        // stops without wrapping.
        for (std::size_t L = layer_count; L-- > 0;) run_layer(L);
    }

    // 6. Coordinates, shorter layers centred against the longest.
    std::size_t longest = 0;
    for (const auto& layer : layers) longest = std::max(longest, layer.size());
    IndustryGraphLayout out;
    out.building_positions.assign(K, {0.0f, 0.0f});
    out.good_positions.assign(G, {0.0f, 0.0f});
    for (std::size_t L = 0; L < layer_count; ++L) {
        const auto& layer = layers[L];
        const float x = kColumnPitch * static_cast<float>(L) + kLeftMargin;
        // The longest layer bounds the others, so the subtraction can't wrap. The shift is half a
        // row per missing node: one node beside three starts at 35 + 2 * 46 = 127, level with the
        // middle row.
        const float shift = kTopMargin + kMissingRowShift * static_cast<float>(longest - layer.size());
        for (std::size_t i = 0; i < layer.size(); ++i) {
            const std::array<float, 2> p{x, shift + kRowPitch * static_cast<float>(i)};
            const std::size_t n = layer[i];
            // Node numbers below K are buildings, so results go back to the index each item has in
            // the input lists.
            if (n < K) out.building_positions[n] = p;
            else out.good_positions[n - K] = p;
        }
    }
    return out;
}

}  // namespace halvane::viewer
