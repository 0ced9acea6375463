#pragma once
// The industry graph view (central panel while the graph is shown): top bar
// with "Reload JSON", "Clear selection" and "Reset view", the canvas on the
// left and the building inspector on the right. GUI thread only.

#include <functional>

#include "halvane/src/bin/graph/industry_graph_state.hpp"

namespace halvane::viewer {

using IndustryGraphLoader = std::function<platform::Result<IndustryGraphState>()>;

// One frame of the view. "Reload JSON" calls `loader` (the data folder's
// definitions when none is given).
void industry_graph_view(IndustryGraphState& state, const IndustryGraphLoader& loader = {});
void industry_graph_top_bar(IndustryGraphState& state, const IndustryGraphLoader& loader);
void industry_graph_buttons(IndustryGraphState& state, const IndustryGraphLoader& loader);
void industry_graph_canvas(IndustryGraphState& state);
void industry_graph_inspector_column(IndustryGraphState& state);
void building_inspector_ui(IndustryGraphState& state);

}  // namespace halvane::viewer
