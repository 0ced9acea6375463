#pragma once
// A strip between two panels that the user drags to resize them.

#include <optional>

#include <imgui.h>

namespace gui {

enum class SplitAxis { Horizontal, Vertical };

// An invisible button of `size` that senses drags, with a 2-point line along
// its middle; recorded under `id` for the widget probe. Returns the
// pointer's movement along the drag axis while it is dragged.
std::optional<float> splitter(const char* id, ImVec2 size, SplitAxis axis);

}  // namespace gui
