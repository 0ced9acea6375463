#pragma once
// The map's view state as plain functions: the world's placement in map
// coordinates, fitting the whole world, framing the selected settlement,
// and the screen transform.

#include <array>

#include "halvane/src/bin/shell/viewer_state.hpp"
#include "halvane/src/bin/snapshot/snapshot.hpp"

namespace halvane::viewer {

inline constexpr float kFitMargin = 0.96f;

// The world's rectangle in map coordinates (integer halves, as the
// territory raster and the settlement chunks).
WorldBounds map_world_bounds(const ViewSnapshot& snapshot);

// Records the region's size and fits the whole world when a fit is pending,
// no zoom was set yet, or auto fit is on and the region changed size (by a
// squared length above 1).
void update_fit(ViewerState& state, std::array<float, 2> region_size);

// Frames the selected settlement and its plan; nothing without a snapshot,
// a selection or a view of that id.
void focus_selected_settlement(ViewerState& state);

// Screen position of a map point for a region centred at `centre`.
std::array<float, 2> to_screen(const ViewerState& state, std::array<float, 2> centre, std::array<double, 2> map);

}  // namespace halvane::viewer
