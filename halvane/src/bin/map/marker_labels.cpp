/*
 * Builds the marker labels in two passes: names are counted over all settlements first, so that
 * the first of several namesakes already gets its id.
 */
#include "halvane/src/bin/map/marker_labels.hpp"

#include <map>

#include <fmt/format.h>

namespace halvane::viewer {

std::vector<std::string> marker_labels(const ViewSnapshot& snapshot) {
    std::map<std::string, std::size_t, std::less<>> uses;
    for (const SettlementView& v : snapshot.settlements) ++uses[v.name];
    std::vector<std::string> labels;
    labels.reserve(snapshot.settlements.size());
    for (const SettlementView& v : snapshot.settlements) {
        std::string label = v.name + (v.summary.population == 0 ? " [DEAD]" : "");
        // The count goes by the bare name, so a dead town and its living namesake both carry ids.
        if (uses.find(v.name)->second > 1) label += fmt::format(" — #{}", v.id.value);
        labels.push_back(std::move(label));
    }
    return labels;
}

}  // namespace halvane::viewer
