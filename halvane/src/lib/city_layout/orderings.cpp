/*
 * Sorts the layout's candidate lists into one repeatable order, with distances turned into integer
 * keys so that NaN and signed zeros also have a fixed place.
 */
#include "halvane/src/lib/city_layout/orderings.hpp"

#include <algorithm>
#include <bit>
#include <tuple>

namespace halvane::city_layout {

std::int64_t total_order_key(double v) {
    // Negative doubles grow in magnitude as their bits grow, so the flip reverses them: -0.0
    // becomes -1, just below the 0 of +0.0.
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits < 0 ? bits ^ std::int64_t{0x7FFFFFFFFFFFFFFF} : bits;
}

void sort_usable_first(std::vector<ReconnectionCandidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const ReconnectionCandidate& a, const ReconnectionCandidate& b) {
        return a.outcome != ProbeOutcome::None && b.outcome == ProbeOutcome::None;
    });
}

void sort_nearest_node_first(std::vector<NodeCandidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const NodeCandidate& a, const NodeCandidate& b) {
        // Comparing raw doubles with NaN among them would break the strict weak ordering that the
        // sort requires; the integer keys keep it.
        return std::tuple{total_order_key(a.distance), a.node} < std::tuple{total_order_key(b.distance), b.node};
    });
}

void sort_nearest_road_first(std::vector<RoadCandidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const RoadCandidate& a, const RoadCandidate& b) {
        return std::tuple{total_order_key(a.distance), a.road} < std::tuple{total_order_key(b.distance), b.road};
    });
}

void sort_nearest_frontage_first(std::vector<FrontageCandidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const FrontageCandidate& a, const FrontageCandidate& b) {
        return total_order_key(a.distance) < total_order_key(b.distance);
    });
}

}  // namespace halvane::city_layout
