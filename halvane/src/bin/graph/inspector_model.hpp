#pragma once
// The building inspector as data: the filtered building list, the details
// of the selected building or good as titled grids of label-value rows,
// and the buildings connected to a good. inspector_ui.cpp lays it out.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "halvane/src/bin/graph/industry_graph_state.hpp"
#include "halvane/src/bin/report/report_grid_row.hpp"

namespace halvane::viewer {

struct BuildingListEntry {
    std::size_t index = 0;
    std::string name;
    bool selected = false;
    friend bool operator==(const BuildingListEntry&, const BuildingListEntry&) = default;
};

// The buildings passing the search, in list order.
std::vector<BuildingListEntry> inspector_building_list(const IndustryGraphState& state);

// A click on list entry `index`: toggles `Building` index.
void toggle_building_selection(IndustryGraphState& state, std::size_t index);

std::vector<GridRow> good_details_grid(const pellmark::GoodDef& good);
std::vector<GridRow> building_details_grid(const pellmark::BusinessKindDef& kind,
                                           const std::vector<pellmark::GoodDef>& goods);
std::vector<GridRow> natural_site_grid(const pellmark::EnvironmentRequirements& environment);
std::vector<GridRow> development_grid(const pellmark::DevelopmentRule& rule);

// Whether the "Natural site requirements" section is shown: a resource
// clause, a biome, one of the five bounds or a land, river or lake flag.
bool has_environment_requirement(const pellmark::EnvironmentRequirements& environment);

// "Produces {}" / "Consumes {}" for each building connected to good g.
std::vector<std::string> connected_industries(const IndustryGraphState& state, std::size_t good);

// A titled grid below a separator.
struct InspectorSection {
    std::string title;  // empty: the first grid, right under the heading
    std::string grid_id;
    std::vector<GridRow> rows;
};

struct InspectorDetails {
    // Nothing selected: only the weak hint.
    std::optional<std::string> hint;
    std::string heading;
    std::string id_line;
    std::vector<InspectorSection> sections;
    // For a good: the "Connected industries" lines.
    std::optional<std::vector<std::string>> connected;
};

inline constexpr const char* kInspectorHint =
    "Select a building to inspect its recipe, workforce, construction, site, and cultural rules.";

InspectorDetails inspector_details(const IndustryGraphState& state);

}  // namespace halvane::viewer
