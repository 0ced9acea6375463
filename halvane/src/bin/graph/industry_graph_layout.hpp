#pragma once
// The layered drawing of the industry graph: goods that nothing makes on the
// left, then the buildings using them, the goods those make, and so on.
// A pure function of the two lists, recomputed every frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane::viewer {

inline constexpr float kColumnPitch = 235.0f;
inline constexpr float kLeftMargin = 24.0f;
inline constexpr float kRowPitch = 92.0f;
inline constexpr float kTopMargin = 35.0f;
inline constexpr float kMissingRowShift = 46.0f;
inline constexpr std::uint32_t kDepthCap = 24;
inline constexpr int kCrossingIterations = 6;

// Top-left corners of the boxes, graph units, y down.
struct IndustryGraphLayout {
    std::vector<std::array<float, 2>> building_positions;
    std::vector<std::array<float, 2>> good_positions;
};

// A building's links to goods that exist: matching goods of its inputs in
// `inputs` order (repeats kept) and of its output.
struct BuildingLinks {
    std::vector<std::size_t> inputs;
    std::optional<std::size_t> output;
};
std::vector<BuildingLinks> building_links(const std::vector<pellmark::GoodDef>& goods,
                                          const std::vector<pellmark::BusinessKindDef>& kinds);

IndustryGraphLayout industry_graph_layout(const std::vector<pellmark::GoodDef>& goods,
                                          const std::vector<pellmark::BusinessKindDef>& kinds);

// Node numbers: building k is k, good g is K + g.
struct LayoutNodes {
    const std::vector<pellmark::GoodDef>& goods;
    const std::vector<pellmark::BusinessKindDef>& kinds;
};

// First ordering of a layer: by id as bytes, a good before a building on
// equal ids.
bool layer_node_order(const LayoutNodes& nodes, std::size_t a, std::size_t b);

// Crossing-reduction key: mean position of the neighbours in other layers,
// +inf when there are none.
float barycenter_key(std::size_t node, std::uint32_t layer, const std::vector<std::vector<std::size_t>>& adjacency,
                     const std::vector<std::uint32_t>& depths, const std::vector<std::size_t>& positions);

}  // namespace halvane::viewer
