/*
 * Cuts the weights into contiguous jobs in one pass, closing a job before a heavy entry and after
 * the entry that brings the load up to job_weight.
 */
#include "halvane/src/lib/engine/day_jobs.hpp"

namespace halvane {

std::vector<std::size_t> group_day_jobs(std::span<const std::size_t> weights, std::size_t job_weight,
                                        std::size_t spread_from) {
    std::vector<std::size_t> bounds{0};
    if (weights.empty()) return bounds;
    std::size_t total = 0;
    for (const std::size_t w : weights) total += w;
    if (total < spread_from) {
        bounds.push_back(weights.size());
        return bounds;
    }
    std::size_t load = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const bool alone = weights[i] >= job_weight;
        // A heavy town does not join the light ones gathered before it.
        if (alone && bounds.back() < i) {
            bounds.push_back(i);
            load = 0;
        }
        load += weights[i];
        if (load >= job_weight) {
            bounds.push_back(i + 1);
            load = 0;
        }
    }
    // Closes a light tail still open. Weights {3, 12, 4, 9} at 10 need nothing here, since 4 + 9 =
    // 13 already closed at 4.
    if (bounds.back() < weights.size()) bounds.push_back(weights.size());
    return bounds;
}

}  // namespace halvane
