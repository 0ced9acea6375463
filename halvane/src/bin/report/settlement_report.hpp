#pragma once
// The right-hand settlement report panel: chooser, header, people and
// economy grids with their sub-sections, and "Diplomacy & war". Laid out
// anew each frame from the snapshot; keeps no state. GUI thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "halvane/src/bin/snapshot/view_snapshot.hpp"

namespace halvane::viewer {

// `selection` changes only when the user picks another settlement.
void settlement_report_ui(std::optional<SettlementId>& selection, std::shared_ptr<const ViewSnapshot> snapshot);
void settlement_chooser_list(const ViewSnapshot& snapshot, std::size_t& chosen);
void settlement_report_sections(const ViewSnapshot& snapshot, std::size_t chosen);
// A collapsible list, closed at first, headed "{title} ({count})".
void titled_text_list(const char* title, const std::vector<std::string>& lines);

}  // namespace halvane::viewer
